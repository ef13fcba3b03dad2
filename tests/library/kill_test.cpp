// A process renaming items one after another is killed with SIGKILL at random moments, 200 times:
// "library.json" is always one whole version, and every rename the process had answered is in it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "library/operations.h"
#include "library_fixture.h"

namespace qv::library {
namespace {

constexpr std::size_t kItems = 2000;
constexpr std::size_t kRenamed = 8;  // the items the process renames, in turn

// "r<round>-<n>": rounds grow, so a later title always has a larger pair.
std::pair<long, long> title_order(const std::string& title) {
    if (!title.starts_with("r")) return {-1, -1};
    auto dash = title.find('-');
    return {std::stol(title.substr(1, dash - 1)), std::stol(title.substr(dash + 1))};
}

TEST_F(LibraryTest, SigkillDuringABurstOfRenamesLeavesTheWholeFileWithEveryAnsweredRename) {
    {
        auto locked = library.lock_items();
        for (std::size_t i = 0; i < kItems; ++i) {
            LibraryItem item;
            item.id = "item-" + std::to_string(i);
            item.title = "Item " + std::to_string(i);
            item.file_name = "Item/Item.mp4";
            item.type = ItemType::Download;
            item.status = ItemStatus::Complete;
            item.date = "2026-01-01T00:00:00Z";
            locked.list().push_back(std::move(item));
        }
        ASSERT_TRUE(locked.save());
    }
    std::mt19937 random(68);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    int renames_seen = 0;
    for (long round = 0; round < 200; ++round) {
        int answers[2];
        ASSERT_EQ(::pipe(answers), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(answers[0]);
            set_event_sink(nullptr);
            for (std::uint32_t n = 0;; ++n) {
                const std::string id = "item-" + std::to_string(n % kRenamed);
                const std::string title = "r" + std::to_string(round) + "-" + std::to_string(n);
                auto renamed =
                    update_library_item(library, id, [&](LibraryItem& item) { item.title = title; });
                if (!renamed || !*renamed) ::_exit(1);
                // Answered: the change is durable from here on.
                if (::write(answers[1], &n, sizeof n) != sizeof n) ::_exit(1);
            }
        }
        ::close(answers[1]);
        // Now and then the first answer is awaited, so kills land after renames whatever the load.
        std::map<std::string, long> answered;  // the last answer per renamed item
        std::uint32_t n = 0;
        if (round % 4 == 0 && ::read(answers[0], &n, sizeof n) == sizeof n)
            answered["item-" + std::to_string(n % kRenamed)] = n;
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
        while (::read(answers[0], &n, sizeof n) == sizeof n)
            answered["item-" + std::to_string(n % kRenamed)] = n;
        ::close(answers[0]);
        renames_seen += static_cast<int>(answered.size());

        LibraryState reread(records::StoreLocation::fixed(content()));
        reread.reload_items();
        ASSERT_FALSE(reread.items_store_damaged()) << "round " << round;
        auto items = reread.snapshot_items();
        ASSERT_EQ(items.size(), kItems) << "round " << round;
        for (const auto& [id, last] : answered) {
            auto found =
                std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
            ASSERT_NE(found, items.end());
            EXPECT_GE(title_order(found->title), std::make_pair(round, last))
                << "round " << round << " " << id;
        }
    }
    EXPECT_GT(renames_seen, 0);
}

}  // namespace
}  // namespace qv::library
