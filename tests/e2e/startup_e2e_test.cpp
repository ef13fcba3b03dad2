// Start-up on fixture data roots: what the program creates, repairs and leaves alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <openssl/evp.h>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "e2e/app_fixture.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

using namespace std::chrono_literals;
using qv::testing::read_test_file;
using qv::testing::write_test_file;

// Every regular file below `folder` with a digest of its bytes (links by their target text).
std::map<std::string, std::string> checksums(const fs::path& folder) {
    // Keys are paths relative to the folder, so two maps of the same root can be compared
    // directly. Directories are not recorded. A folder that does not exist sets the error code,
    // the loop is skipped and the result is empty.
    std::map<std::string, std::string> sums;
    std::error_code failure;
    for (fs::recursive_directory_iterator it(folder, failure), end; !failure && it != end;
         it.increment(failure)) {
        const auto relative = fs::relative(it->path(), folder).string();
        // Has to come before the regular-file test, which follows links and would digest the
        // target's bytes instead.
        if (it->is_symlink()) {
            sums[relative] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            const std::string bytes = read_test_file(it->path());
            EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
            // The digest is kept as raw bytes, 32 for SHA-256, with the length given because they
            // may include zeros.
            sums[relative] = std::string(reinterpret_cast<char*>(digest), length);
        }
    }
    return sums;
}

// Permission bits only. lstat looks at a link itself, not at its target, and a path that cannot be
// read gives 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Moves both the access and the modification time back by `age`, counted from now in whole
// seconds.
void set_age(const fs::path& path, std::chrono::seconds age) {
    const auto when = std::chrono::duration_cast<std::chrono::seconds>(
                          (std::chrono::system_clock::now() - age).time_since_epoch())
                          .count();
    struct utimbuf times {
        static_cast<time_t>(when), static_cast<time_t>(when)
    };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Starts the program without the driver, as a user would, and answers its pid.
pid_t launch(const std::string& binary, const std::map<std::string, std::string>& environment) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // An inherited variable that the test also sets is dropped, so the new environment does
        // not hold the same name twice. The name is the part before the first '='.
        if (!environment.count(entry.substr(0, entry.find('=')))) entries.push_back(entry);
    }
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // These pointers refer to the strings in `entries`, which must not change from here until
    // execve. The list has to end with a null pointer.
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
        execve(binary.c_str(), argv, envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and buffers the child
        // inherited from the test process; wait_for_exit() then reports 127.
        _exit(127);
    }
    return pid;
}

// The exit status within `limit`, or -1 (the child is then killed).
int wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    // Polls every 50 ms, so a limit of 5 s means 100 turns. WNOHANG makes waitpid return 0 while
    // the child is running; a child ended by a signal has no exit status and is reported as 128.
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    // Waits once more after the kill so that no zombie process stays behind.
    waitpid(pid, nullptr, 0);
    return -1;
}

// Asks the bus daemon through the shell. The pipeline's status is grep's, so 0 means that the
// reply contained "true"; a missing gdbus or an unreachable bus reads as not owned.
bool bus_name_owned(const std::string& name) {
    const std::string command =
        "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
        "org.freedesktop.DBus.NameHasOwner " +
        name + " 2>/dev/null | grep -q true";
    return std::system(command.c_str()) == 0;
}

class StartupTest : public AppTest {
  protected:
    // A drawn page does not prove that the core answers, so this waits until the backend reports
    // itself connected before the files are examined.
    void wait_connected() {
        ASSERT_TRUE(session->wait_until(
            "return window.core.invoke('get_backend_status').then(s => s.connected === true)", 20000));
    }
};

TEST_F(StartupTest, AFirstStartWritesNoStore) {
    start();
    wait_connected();
    std::this_thread::sleep_for(1s);  // let the start-up tasks have their first turn
    std::set<std::string> created;
    for (const auto& [name, sum] : checksums(data_root())) created.insert(name);
    // The message is evaluated only on failure, when the set has at least one element, so begin()
    // is not dereferenced on an empty set.
    EXPECT_TRUE(created.empty()) << "created " << *created.begin();
}

TEST_F(StartupTest, DamagedStoresStayAsTheyWereAndLeftoversAreRepaired) {
    const fs::path root = data_root();
    // Three kinds of damage: text that is not JSON, an array without its closing bracket, and
    // valid JSON whose entry holds nothing but an id.
    write_test_file(root / "folders.json", "{broken");
    write_test_file(root / "content" / "library.json", "[{\"id\": 1}");
    write_test_file(root / "caption_presets.json", "[{\"id\":\"a\"}]");
    // An event still "running" in the file stands for work cut off when the program last closed;
    // the runs and batches below do the same for automation.
    write_test_file(root / "activity.json",
                    R"([{"id":"e1","kind":"download","refItemId":"i1","title":"Vídeo","status":"running",)"
                    R"("startedAt":1700000000000}])");
    write_test_file(
        root / "automation_runs.json",
        R"([{"id":"r1","profileId":"p","profileName":"Perfil","context":"download","itemId":"i1",)"
        R"("itemTitle":"Vídeo","trigger":"end","status":"running","steps":[{"cardId":"c1",)"
        R"("kind":"render","status":"running","startedAt":5,"endedAt":null,"reason":null}],)"
        R"("createdAt":1000,"endedAt":null,"reason":null}])");
    write_test_file(
        root / "automation_batches.json",
        R"([{"id":"b1","profileId":"p","profileName":"P","targetId":"t","targetTitle":"T","title":"J",)"
        R"("memberIds":["m1"],"status":"merging","createdAt":1}])");
    write_test_file(root / "session.json", "{}");
    ::chmod((root / "session.json").c_str(), 0644);
    write_test_file(home / "elsewhere.json", "{}");
    ::chmod((home / "elsewhere.json").c_str(), 0644);
    // auth.json is a link to a file outside the data root, so that a permission change made
    // through the link would show on the target.
    fs::create_symlink(home / "elsewhere.json", root / "auth.json");
    // The program starts a few seconds after the ages are set, so the kept video is two minutes younger
    // than the limit; the exact second is covered where the clock can be given.
    write_test_file(root / "region-videos" / "fresh.mp4", "v");
    write_test_file(root / "region-videos" / "old.mp4", "v");
    write_test_file(root / "region-videos" / "named.mp4", "v");
    // Names one video as still in use. It is given an age of 900000 s, over ten days, so only this
    // reference can keep it.
    write_test_file(root / "assets.json", R"([{"file":"named.mp4"}])");
    // 86280 s against a limit of one day, 86400 s.
    set_age(root / "region-videos" / "fresh.mp4", 86'400s - 120s);
    set_age(root / "region-videos" / "old.mp4", 86'400s);
    set_age(root / "region-videos" / "named.mp4", 900'000s);

    start();
    wait_connected();

    EXPECT_EQ(read_test_file(root / "folders.json"), "{broken");
    EXPECT_EQ(read_test_file(root / "content" / "library.json"), "[{\"id\": 1}");
    EXPECT_EQ(read_test_file(root / "caption_presets.json"), "[{\"id\":\"a\"}]");
    // A store that cannot be read gives an empty list to the page, while the file keeps its bytes
    // for later rescue.
    EXPECT_EQ(session->execute("return window.core.invoke('list_folders')").value, Json::array());
    EXPECT_EQ(session->execute("return window.core.invoke('get_library')").value, Json::array());

    const Json events = Json::parse(read_test_file(root / "activity.json"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["status"], "cancelled");
    EXPECT_EQ(events[0]["reason"], "Interrompido (app fechado)");

    const Json runs = Json::parse(read_test_file(root / "automation_runs.json"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["status"], "cancelled");
    EXPECT_EQ(runs[0]["reason"], "Interrompida (app fechado)");
    // The run as a whole is cancelled, but the step that was under way is marked as an error.
    EXPECT_EQ(runs[0]["steps"][0]["status"], "error");
    EXPECT_EQ(Json::parse(read_test_file(root / "automation_batches.json"))[0]["status"], "error");

    // The plain file written as 0644 is narrowed to its owner.
    EXPECT_EQ(mode_of(root / "session.json"), 0600u);
    EXPECT_EQ(mode_of(home / "elsewhere.json"), 0644u) << "a linked secret is not changed through the link";
    EXPECT_TRUE(fs::exists(root / "region-videos" / "fresh.mp4"));
    EXPECT_FALSE(fs::exists(root / "region-videos" / "old.mp4"));
    EXPECT_TRUE(fs::exists(root / "region-videos" / "named.mp4"));
}

TEST_F(StartupTest, ASecondLaunchHandsOverAndTouchesNoStore) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    const std::string bus_name = "com.quorvanto.desktop.SingleInstance";
    // A running copy on the same bus would take over the first launch too, and the test would
    // prove nothing.
    if (bus_name_owned(bus_name)) GTEST_SKIP() << "another instance owns the hand-over name on this bus";
    const fs::path root = data_root();
    // The unfinished event serves as a marker: once it reads "cancelled", the first instance has
    // done its repair.
    write_test_file(root / "activity.json",
                    R"([{"id":"e1","kind":"download","refItemId":"i1","title":"Vídeo","status":"running",)"
                    R"("startedAt":1700000000000}])");
    write_test_file(root / "content" / "library.json", "[]");
    write_test_file(root / "config.json", "{}");

    const auto environment = app_environment();
    const pid_t first = launch(binary, environment);
    bool owned = false;
    // Up to 20 s for the name to appear. Launching the second process earlier could leave it with
    // nobody to hand over to.
    for (int i = 0; i < 200 && !owned; ++i) {
        owned = bus_name_owned(bus_name);
        if (!owned) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(owned) << "the first instance did not take the hand-over name";
    // The first start repairs the activity log; wait for that, then for its set-up to settle.
    for (int i = 0; i < 100 && read_test_file(root / "activity.json").find("cancelled") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(2s);
    // Taken after the first instance has settled, so that a later difference points to the second
    // launch.
    const auto before = checksums(root);

    const pid_t second = launch(binary, environment);
    // Any other value tells what went wrong: -1 for still running after 20 s, 127 for a failed
    // exec, 128 for a signal.
    EXPECT_EQ(wait_for_exit(second, 20s), 0) << "the second launch should hand over and end";
    EXPECT_EQ(checksums(root), before);
    // With WNOHANG, 0 means that the child exists and has not ended; its pid would mean that it
    // had.
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first instance keeps running";

    kill(first, SIGTERM);
    // Any exit status is accepted, 128 for the signal included. Only -1 fails, and by then the
    // process has been killed and reaped.
    if (wait_for_exit(first, 5s) < 0) ADD_FAILURE() << "the first instance did not end";
}

}  // namespace
}  // namespace qv::e2e
