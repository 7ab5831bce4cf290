// A 1-based array of texts, as the drive list and the dropped paths keep them.
#pragma once

#include <vector>

#include "scan/text.h"

namespace fixer {

class TextArray {
  public:
    int Count() const { return static_cast<int>(items_.size()); }
    // index is 1-based.
    const Text& Item(int index) const { return items_.at(static_cast<size_t>(index - 1)); }
    void Append(const Text& t) { items_.push_back(t); }
    void Clear() { items_.clear(); }

  private:
    std::vector<Text> items_;
};

}  // namespace fixer
