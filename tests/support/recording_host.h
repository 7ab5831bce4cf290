// A ScanHost for tests: options are plain fields, and every status, row and
// finish call is recorded. Safe to read from another thread while a scan runs.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "scan/scan_host.h"

namespace fixer::test {

using Row = std::pair<std::string, std::string>;  // status, path

class RecordingHost : public ScanHost {
  public:
    // The options a scan starts with in the window, mask "*.*".
    RecordingHost();
    explicit RecordingHost(std::string directory) : RecordingHost() {
        this->directory = std::move(directory);
    }

    std::string mask;
    std::string directory;
    bool filterOn;
    std::string extensions;
    bool repair;

    // Called on the scanning thread after the call is recorded; a test uses
    // them to change the world at an exact point of the walk.
    std::function<void(const std::string& status, const std::string& path)> onRow;
    std::function<void(const std::string& text)> onStatus;

    std::vector<Row> Rows() const;
    std::vector<std::string> Statuses() const;
    int Finished() const;
    // The paths of the rows with this status, in order.
    std::vector<std::string> PathsWith(const std::string& status) const;

    Text SelectedMask() override { return mask; }
    Text DirectoryText() override { return directory; }
    bool ExtensionFilterOn() override { return filterOn; }
    Text ExtensionList() override { return extensions; }
    bool RepairOn() override { return repair; }
    void SetStatus(const Text& text) override;
    void AddResultRow(const Text& status, const Text& path) override;
    void ScanFinished() override;

  private:
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    std::vector<std::string> statuses_;
    int finished_ = 0;
};

}  // namespace fixer::test
