// A 1-based array of texts, as the drive list and the dropped paths keep them.
#pragma once

#include <vector>

#include "scan/text.h"

namespace fixer {

template <typename String>
class BasicTextArray {
  public:
    int Count() const { return static_cast<int>(items_.size()); }
    // index is 1-based.
    const String& Item(int index) const { return items_.at(static_cast<size_t>(index - 1)); }
    void Append(const String& t) { items_.push_back(t); }
    void Clear() { items_.clear(); }

  private:
    std::vector<String> items_;
};

using TextArray = BasicTextArray<Text>;
// Names as the file system holds them: the dropped paths.
using WideTextArray = BasicTextArray<WText>;

}  // namespace fixer
