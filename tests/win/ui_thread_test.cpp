#include "win/ui_thread.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/message_pump.h"
namespace fixer {
namespace {

using test::PumpMessages;
using test::PumpUntil;

// Pumps, as the UI thread's message loop would, until the worker has ended.
bool PumpUntilDone(const std::atomic<bool>& done) {
    return PumpUntil([&] { return done.load(); });
}

class UiThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { InitUiThread(); }
    void TearDown() override {
        ReleaseUiThread();
        PumpMessages();
    }
};

TEST_F(UiThreadTest, WorkerCallRunsOnTheUiThreadAndReturnsAfterIt) {
    const DWORD uiThread = GetCurrentThreadId();
    EXPECT_TRUE(OnUiThread());
    std::atomic<DWORD> ranOn{0};
    std::atomic<bool> ranBeforeReturn{false};
    std::atomic<bool> workerSawUiThread{true};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        workerSawUiThread = OnUiThread();
        CallOnUiThread([&] {
            Sleep(50);  // the worker must still be waiting when this ends
            ranOn = GetCurrentThreadId();
        });
        ranBeforeReturn = ranOn.load() != 0;
        // An exception in the work stays on the UI side.
        CallOnUiThread([] { throw std::runtime_error("x"); });
        done = true;
    });
    EXPECT_TRUE(PumpUntilDone(done));
    worker.join();
    EXPECT_FALSE(workerSawUiThread);
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_TRUE(ranBeforeReturn);

    // On the UI thread itself the work runs at once, without a message.
    bool ranHere = false;
    CallOnUiThread([&] { ranHere = true; });
    EXPECT_TRUE(ranHere);
}

TEST_F(UiThreadTest, PostedWorkRunsInOrderWhenTheUiThreadPumps) {
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) PostToUiThread([&order, i] { order.push_back(i); });
        PostToUiThread([] { throw 1; });
    });
    worker.join();
    EXPECT_TRUE(order.empty());  // queued, not run on the worker
    PumpMessages();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(UiThreadTest, AfterReleaseWorkersReturnWithoutRunningAndPostsAreFreed) {
    auto token = std::make_shared<int>(0);
    std::atomic<int> runs{0};
    PostToUiThread([token, &runs] { ++runs; });  // still queued at release
    EXPECT_EQ(token.use_count(), 2);

    ReleaseUiThread();
    EXPECT_EQ(token.use_count(), 1);  // freed without being run

    std::thread worker([&] {
        CallOnUiThread([&] { ++runs; });
        PostToUiThread([token, &runs] { ++runs; });
    });
    worker.join();  // no pumping here: the worker must not wait for it
    PumpMessages();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(UiThreadTest, ReleaseLetsAWaitingWorkerGo) {
    std::atomic<int> runs{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        CallOnUiThread([&] { ++runs; });
        done = true;
    });
    Sleep(200);  // the worker is now waiting for this thread to answer
    ReleaseUiThread();
    EXPECT_TRUE(PumpUntilDone(done));
    worker.join();
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace fixer
