// Coalesced saves: texts handed over while a write is under way go to disk as one write of the newest,
// every waiter hears the outcome of the write that carried its text, and no older text follows a newer.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/group_commit.h"

namespace qv::records {
namespace {

// A disk whose first write waits until the test lets it go; texts starting with "fail" fail.
struct HeldDisk {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> written;
    bool released = false;

    Result<void> write(std::string text) {
        std::unique_lock lock(mutex);
        written.push_back(text);
        changed.notify_all();
        if (written.size() == 1) changed.wait(lock, [&] { return released; });
        if (text.starts_with("fail")) return error("Erro ao salvar library: disco cheio");
        return {};
    }
    void wait_for_first_write() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !written.empty(); });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST(GroupCommit, TextsHandedOverDuringAWriteGoToDiskAsOneWriteOfTheNewest) {
    struct Case {
        std::string newest;
        bool fails;
    };
    for (const Case& c : {Case{"9", false}, Case{"fail 9", true}}) {
        HeldDisk disk;
        GroupCommit commits([&](std::string text) { return disk.write(std::move(text)); });
        std::vector<std::thread> waiters;
        std::vector<Result<void>> results(10);
        const auto first = commits.hand_over("0");
        waiters.emplace_back([&] { results[0] = commits.wait(first); });
        disk.wait_for_first_write();
        for (int i = 1; i < 10; ++i) {
            const auto ticket = commits.hand_over(i == 9 ? c.newest : std::to_string(i));
            waiters.emplace_back([&, i, ticket] { results[i] = commits.wait(ticket); });
        }
        disk.release();
        for (auto& waiter : waiters) waiter.join();
        EXPECT_EQ(disk.written, (std::vector<std::string>{"0", c.newest}));
        EXPECT_TRUE(results[0]);
        for (int i = 1; i < 10; ++i) {
            EXPECT_EQ(static_cast<bool>(results[i]), !c.fails) << i;
            if (c.fails) {
                EXPECT_EQ(results[i].error_text(), "Erro ao salvar library: disco cheio");
            }
        }
        // Afterwards a text is written by its own waiter.
        EXPECT_TRUE(commits.wait(commits.hand_over("10")));
        EXPECT_EQ(disk.written.back(), "10");
        commits.drain();
        EXPECT_EQ(disk.written.size(), 3u);
    }
}

TEST(GroupCommit, ManyWritersNeverPutAnOlderTextAfterANewerOne) {
    std::mutex mutex;
    std::vector<int> written;
    GroupCommit commits([&](std::string text) {
        std::lock_guard lock(mutex);
        written.push_back(std::stoi(text));
        return Result<void>{};
    });
    std::mutex order;  // hands over in change order, as the list's lock does
    int next = 0;
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                std::uint64_t ticket;
                {
                    std::lock_guard lock(order);
                    ticket = commits.hand_over(std::to_string(++next));
                }
                ASSERT_TRUE(commits.wait(ticket));
            }
        });
    for (auto& writer : writers) writer.join();
    ASSERT_FALSE(written.empty());
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    EXPECT_EQ(std::adjacent_find(written.begin(), written.end()), written.end());
    EXPECT_EQ(written.back(), 1600);
    EXPECT_LE(written.size(), 1600u);
}

}  // namespace
}  // namespace qv::records
