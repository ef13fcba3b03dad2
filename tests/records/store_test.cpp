/*
 * Exercises the code that puts stores on disk: the two atomic file writers, the millisecond clock
 * and StoreFile. The writers fill a temporary file beside the target and rename it into place, so
 * tests look at the temporary path as well as the result. A StoreFile load reports Read, Missing
 * or Damaged; after a damaged load the first save sets the old bytes aside under a ".corrupt-"
 * name before replacing them. Callers that load, change and save hold lock() across the whole
 * cycle. Each test that touches files works in its own TempDir.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "records/atomic_file.h"
#include "records/clock.h"
#include "records/records.h"
#include "records/store_file.h"
#include "support/temp_dir.h"

namespace qv::records {
namespace {

using qv::testing::read_test_file;
using qv::testing::TempDir;
using qv::testing::write_test_file;

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // st_mode also holds the file type; the mask leaves the nine permission bits.
    return info.st_mode & 0777;
}

// The umask belongs to the whole process, so it must be put back even when an ASSERT leaves the
// test early. umask() returns the former mask, which the destructor restores.
class UmaskGuard {
  public:
    explicit UmaskGuard(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_old); }

  private:
    mode_t m_old;
};

std::vector<std::filesystem::path> entries_of(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out.push_back(entry.path().filename());
    // directory_iterator gives no particular order; sorting lets the result be compared with a
    // fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AtomicFile, PrivateWriterGives0600EvenUnderUmaskZero) {
    TempDir dir;
    // With no mask to help, 0600 can come only from the writer itself. The ordinary writer, under
    // the same umask, ends at 0666.
    UmaskGuard open_umask(0);
    auto file = dir / "session.json";
    ASSERT_TRUE(write_private_file_atomic(file, "{}"));
    EXPECT_EQ(mode_of(file), 0600u);
    // A stale temporary file readable by all is deleted, not reused.
    write_test_file(temporary_path_of(file), "stale");
    ::chmod(temporary_path_of(file).c_str(), 0644);
    ASSERT_TRUE(write_private_file_atomic(file, "{\"a\":1}"));
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(read_test_file(file), "{\"a\":1}");
    EXPECT_FALSE(std::filesystem::exists(temporary_path_of(file)));

    ASSERT_TRUE(write_file_atomic(dir / "library.json", "[]"));
    EXPECT_EQ(mode_of(dir / "library.json"), 0666u);
}

TEST(AtomicFile, OrdinaryWriterReusesALeftoverTemporaryFile) {
    TempDir dir;
    auto file = dir / "library.json";
    // The leftover is far longer than the new text, so reusing it without truncation would leave
    // 9998 bytes of x after the brackets.
    write_test_file(temporary_path_of(file), std::string(10000, 'x'));
    ASSERT_TRUE(write_file_atomic(file, "[]"));
    EXPECT_EQ(read_test_file(file), "[]");
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::filesystem::path>{"library.json"});
}

TEST(AtomicFile, FailuresLeaveTheStoreAndNoTemporaryFile) {
    TempDir dir;
    // A directory where the private temporary file would go: the exclusive creation fails.
    auto session = dir / "session.json";
    write_test_file(session, "old");
    std::filesystem::create_directory(temporary_path_of(session));
    auto refused = write_private_file_atomic(session, "new");
    ASSERT_FALSE(refused);
    // error_text is the system's own description of the errno value, so the expected text is also
    // taken from strerror.
    EXPECT_EQ(refused.error_text(), std::strerror(EEXIST));
    EXPECT_EQ(read_test_file(session), "old");

    // The store path names a directory: the rename fails and the temporary file is removed.
    std::filesystem::create_directory(dir / "store.json");
    write_test_file(dir / "store.json" / "inside", "x");
    EXPECT_FALSE(write_file_atomic(dir / "store.json", "[]"));
    EXPECT_FALSE(std::filesystem::exists(dir / "store.json.tmp"));
    EXPECT_FALSE(write_private_file_atomic(dir / "store.json", "[]"));
    EXPECT_FALSE(std::filesystem::exists(dir / "store.json.tmp"));

    // No folder at all: the system's description.
    auto missing = write_file_atomic(dir / "none" / "x.json", "[]");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), std::strerror(ENOENT));
}

// A writer killed at any moment leaves the old store or the new one, whole.
TEST(AtomicFile, SigkillAtRandomMomentsNeverLeavesAPartialStore) {
    TempDir dir;
    auto file = dir / "activity.json";
    // Both versions have the same length and differ only in one digit per element, so a mixture of
    // the two would not show in the file size. A thousand elements make a write long enough to be
    // interrupted.
    auto version_text = [](int version) {
        Json doc = Json::array();
        for (int i = 0; i < 1000; ++i) doc.push_back(Json{{"version", version}, {"index", i}});
        return dump_pretty(doc);
    };
    const std::string versions[2] = {version_text(0), version_text(1)};
    ASSERT_TRUE(write_private_file_atomic(file, versions[0]));

    // Kill moments spread over about three whole writes, measured here.
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(write_file_atomic(file, versions[0]));
    auto one_write =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 5;
    std::mt19937 random(12345);
    // With writes of 400 microseconds the delay runs from 0 to 1700; with very quick ones the
    // floor of 200 gives 0 to 700. The seed is fixed, but the range follows the speed measured
    // above.
    std::uniform_int_distribution<long> delay_us(0, std::max<long>(3 * one_write.count(), 200) + 500);
    int saw_new = 0;
    for (int round = 0; round < 200; ++round) {
        // Private and ordinary writers take turns between rounds, so both are interrupted about
        // equally.
        const bool privately = round % 2 == 0;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop and so cannot run the rest of the tests; it ends
            // only by the signal. Starting at 1 makes its first write the new version, after which
            // the two alternate.
            for (int i = 1;; ++i) {
                std::string bytes = versions[i % 2];
                if (privately)
                    (void)write_private_file_atomic(file, std::move(bytes));
                else
                    (void)write_file_atomic(file, std::move(bytes));
            }
        }
        if (round % 10 == 0) {
            // Now and then, first wait for a finished write, so both outcomes are seen whatever the load.
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            // The time limit keeps a child that never finishes a write from hanging the test.
            while (read_test_file(file) != versions[1] && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        // Waiting for the child before looking at the folder matters: once it has been reaped,
        // nothing can change the file between the two reads below.
        int status = 0;
        ::waitpid(child, &status, 0);

        // A fresh StoreFile each round carries over no state from earlier loads. It must parse the
        // document, and the comparison below then demands one exact version, not merely valid
        // JSON.
        StoreFile store("activity.json", "activity", StoreLocation::fixed(dir.path()), Privacy::Private);
        auto loaded = store.read_value();
        ASSERT_EQ(loaded.state, LoadState::Read) << "round " << round;
        std::string text = read_test_file(file);
        ASSERT_TRUE(text == versions[0] || text == versions[1]) << "round " << round;
        if (text == versions[1]) ++saw_new;
    }
    // Without this, a run in which no child ever replaced the file would pass as well.
    EXPECT_GT(saw_new, 0);
    // A stray temporary file is never taken for the store, and the next write clears it away.
    ASSERT_TRUE(write_private_file_atomic(file, versions[0]));
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::filesystem::path>{"activity.json"});
}

TEST(Clock, MillisecondsDropTheRest) {
    // 1 second and 999.5 milliseconds make 1999.5, and the half is cut off, not rounded up.
    EXPECT_EQ(epoch_ms_of(timespec{1, 999'500'000}), 1999);
    EXPECT_EQ(epoch_ms_of(timespec{0, 0}), 0);
    auto before = now_epoch_ms();
    // A clock returning seconds would fall short of this bound by a factor of about a thousand.
    EXPECT_GT(before, 1'600'000'000'000);
    EXPECT_GE(now_epoch_ms(), before);
}

// Only id is required, so {"at": 2} is a refused element while {"id": "a"} reads with at = 0.
struct Entry {
    std::string id;
    std::int64_t at = 0;

    static constexpr auto json_record() {
        return record<Entry>("Entry", field("id", &Entry::id).required(), field("at", &Entry::at));
    }
};

std::vector<std::filesystem::path> damaged_copies(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& name : entries_of(folder))
        if (name.string().find(".corrupt-") != std::string::npos) out.push_back(name);
    return out;
}

TEST(StoreFile, MissingStoreIsEmptyAndNothingIsWrittenByLoading) {
    TempDir dir;
    StoreFile store("entries.json", "entries", StoreLocation::fixed(dir / "nested"));
    auto loaded = store.load_tolerant_list<Entry>();
    EXPECT_EQ(loaded.state, LoadState::Missing);
    EXPECT_TRUE(loaded.value.empty());
    // Loading does not even create the folder; the first save does. A missing store is not a
    // damaged one, so that save keeps no copy.
    EXPECT_FALSE(std::filesystem::exists(dir / "nested"));
    ASSERT_TRUE(store.save(write_json(std::vector<Entry>{{"a", 1}})));
    EXPECT_EQ(read_test_file(dir / "nested" / "entries.json"),
              "[\n  {\n    \"id\": \"a\",\n    \"at\": 1\n  }\n]");
    EXPECT_TRUE(damaged_copies(dir / "nested").empty());
}

TEST(StoreFile, DroppedRecordsAreKeptAsideBeforeTheFirstReplacingSave) {
    TempDir dir;
    // The middle element has no id. The tolerant load drops it alone and keeps the order of the
    // others, yet reports Damaged so that the next save knows something would be lost.
    const std::string original = R"([{"id": "a", "at": 1}, {"at": 2}, {"id": "c", "at": 3}])";
    write_test_file(dir / "entries.json", original);
    StoreFile store("entries.json", "entries", StoreLocation::fixed(dir.path()));
    auto loaded = store.load_tolerant_list<Entry>();
    EXPECT_EQ(loaded.state, LoadState::Damaged);
    ASSERT_EQ(loaded.value.size(), 2u);
    EXPECT_EQ(loaded.value[1].id, "c");

    ASSERT_TRUE(store.save(write_json(loaded.value)));
    auto copies = damaged_copies(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    // The copy holds the original bytes, including the dropped element and the spacing, and not a
    // rewritten form of what was read.
    EXPECT_EQ(read_test_file(dir / copies[0]), original);
    // Only the first save keeps a copy.
    ASSERT_TRUE(store.save(write_json(loaded.value)));
    EXPECT_EQ(damaged_copies(dir.path()).size(), 1u);
}

TEST(StoreFile, UnparsableAndRefusedDocumentsAreEmptyAndKeptAside) {
    TempDir dir;
    // The array itself is complete, but the text after it makes the whole document unparsable, so
    // not even the first entry is kept.
    write_test_file(dir / "live_monitor.json", "[{\"id\": \"a\"}] trailing");
    StoreFile strict("live_monitor.json", "live_monitor", StoreLocation::fixed(dir.path()), Privacy::Private);
    auto loaded = strict.load_document<std::vector<Entry>>();
    EXPECT_EQ(loaded.state, LoadState::Damaged);
    EXPECT_TRUE(loaded.value.empty());
    ASSERT_TRUE(strict.save(Json::array()));
    auto copies = damaged_copies(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_test_file(dir / copies[0]), "[{\"id\": \"a\"}] trailing");
    // A private store's copy holds the same content, so it gets the same narrow permissions.
    EXPECT_EQ(mode_of(dir / copies[0]), 0600u);
    EXPECT_EQ(read_test_file(dir / "live_monitor.json"), "[]");

    write_test_file(dir / "other.json", R"([{"id": 5}])");
    StoreFile refused("other.json", "other", StoreLocation::fixed(dir.path()));
    // load_document refuses the list as a whole for one bad element, where load_tolerant_list
    // would only drop that element.
    EXPECT_EQ(refused.load_document<std::vector<Entry>>().state, LoadState::Damaged);
    EXPECT_TRUE(refused.damaged());
}

TEST(StoreFile, SaveErrorsNameTheStoreAndTheCause) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folders.json");
    write_test_file(dir / "folders.json" / "x", "x");
    StoreFile store("folders.json", "folders", StoreLocation::fixed(dir.path()));
    auto saved = store.save(Json::array());
    ASSERT_FALSE(saved);
    // The target is a directory, so replacing it with a file fails with EISDIR. The message joins
    // the store's label, the second constructor argument, to the system's text.
    EXPECT_EQ(saved.error_text(), "Erro ao salvar folders: " + std::string(std::strerror(EISDIR)));

    write_test_file(dir / "file", "x");
    // The parent of this folder is a regular file, so the folder cannot be created and the save
    // stops there. rfind with position 0 tests the beginning only, leaving the system's part of
    // the message open.
    StoreFile blocked("a.json", "a", StoreLocation::fixed(dir / "file" / "sub"));
    auto created = blocked.save(Json::array());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error_text().rfind("Erro ao criar diretório: ", 0), 0u) << created.error_text();
}

TEST(StoreFile, LockSerialisesLoadChangeSaveCycles) {
    TempDir dir;
    StoreFile store("counter.json", "counter", StoreLocation::fixed(dir.path()));
    ASSERT_TRUE(store.save(Json(0)));
    auto bump = [&] {
        for (int i = 0; i < 200; ++i) {
            // The lock object lives to the end of the iteration, so reading and saving fall under
            // one lock. Without it both threads could read the same number and one increment would
            // vanish; with it two threads of 200 rounds must reach exactly 400.
            auto cycle = store.lock();
            auto value = store.read_value();
            ASSERT_TRUE(store.save(Json(value.value.get<int>() + 1)));
        }
    };
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    EXPECT_EQ(read_test_file(dir / "counter.json"), "400");
}

}  // namespace
}  // namespace qv::records
