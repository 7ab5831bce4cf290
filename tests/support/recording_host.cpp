#include "tests/support/recording_host.h"

#include "scan/options.h"

namespace fixer::test {

RecordingHost::RecordingHost()
    : mask(kDefaultMask), filterOn(true), extensions(kDefaultExtensionList), repair(false) {}

std::vector<Row> RecordingHost::Rows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rows_;
}

std::vector<std::string> RecordingHost::Statuses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
}

int RecordingHost::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

std::vector<std::string> RecordingHost::PathsWith(const std::string& status) const {
    std::vector<std::string> out;
    for (const Row& r : Rows())
        if (r.first == status) out.push_back(r.second);
    return out;
}

void RecordingHost::SetStatus(const Text& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_.push_back(text);
    }
    if (onStatus) onStatus(text);
}

void RecordingHost::AddResultRow(const Text& status, const Text& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_.emplace_back(status, path);
    }
    if (onRow) onRow(status, path);
}

void RecordingHost::ScanFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++finished_;
}

}  // namespace fixer::test
