// The places a library folder may not use, judged under a home folder of the test's own, and the
// creation and write test of the ones it may.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "library/folder_checks.h"
#include "support/temp_dir.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

// The texts are written out here and not taken from the code under test, so a changed wording or a
// refusal for the wrong reason makes a test fail.
const char* const kInternal = "Essa é a pasta interna do programa. Escolha outro local.";
const char* const kAboveInternal = "Essa pasta contém a pasta interna do programa. Escolha outro local.";
const char* const kWholeHome =
    "Não é possível usar a pasta pessoal inteira. Escolha ou crie uma subpasta dentro dela.";
const char* const kStandard =
    "Não é possível usar uma pasta pessoal padrão inteira (como Filmes, Documentos ou Downloads). Escolha ou "
    "crie "
    "uma subpasta dentro dela.";
const char* const kDiskRoot =
    "Não é possível usar a raiz de um disco. Escolha ou crie uma subpasta dentro dele.";

const char* const kHidden =
    "Não é possível usar uma pasta oculta da pasta pessoal (como .ssh ou .config). Escolha outro local.";
const char* const kRelative = "Use o caminho completo da pasta, começando por \"/\". Escolha outro local.";
const char* const kInvalid = "O caminho contém caracteres inválidos. Escolha outro local.";

// Gives each test a home folder, a data folder and a list of standard folders inside a temporary
// directory, so the verdicts do not depend on the account that runs the tests.
class FolderChecksTest : public ::testing::Test {
  protected:
    // The order of the members matters. Each one is built from those above it, and they are
    // destroyed in reverse, so the environment is restored before the temporary directory goes.
    qv::testing::TempDir temp;
    fs::path home = temp / "home";
    qv::testing::ScopedEnv home_env{"HOME", home.string()};
    // With this variable unset, the data folder falls back to .local/share under HOME, which is
    // the place data_root() spells out.
    qv::testing::ScopedEnv data_env{"XDG_DATA_HOME", std::nullopt};
    qv::testing::ScopedEnv config_env{"XDG_CONFIG_HOME", (home / ".config").string()};

    fs::path data_root() const { return home / ".local" / "share" / "QuorVantoSoftware"; }

    // The body runs after the members are built, so HOME already points to the test's folder. The
    // two entries cover both forms of a standard folder: one written with $HOME, and one with an
    // absolute path that lies outside the home folder.
    FolderChecksTest() {
        fs::create_directories(data_root() / "tools");
        fs::create_directories(home / "Vídeos");
        qv::testing::write_test_file(home / ".config" / "user-dirs.dirs",
                                     "# written by the test\n"
                                     "XDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n"
                                     "XDG_DOWNLOAD_DIR=\"" +
                                         (temp / "Baixados").string() + "\"\n");
    }

    // Turns the result into one string, so that a table row can hold "ok" or the exact refusal.
    static std::string verdict(const std::string& path) {
        auto checked = validate_custom_folder_path(path);
        return checked ? "ok" : checked.error_text();
    }
};

TEST_F(FolderChecksTest, RefusedPlaces) {
    fs::create_directory_symlink(home, temp / "link-to-home");
    // The path is a std::string because one row contains a NUL, which a plain C string would cut
    // off.
    struct Case {
        std::string path;
        std::string expected;
    };
    // Drive letters are judged on Linux too, in either case. Under /mnt a disk is one level down,
    // but under /media and /run/media a user name comes first, so the refused root lies one level
    // deeper. System names match by case, so /Media is an ordinary folder. A folder that contains
    // the home is refused like the home itself, also through a link or "..". The data folder lies
    // under the hidden .local, yet other folders inside it are accepted; its neighbours in
    // .local/share are not.
    const Case cases[] = {
        {"C:\\", "Não é possível usar a raiz de um drive. Crie uma subpasta primeiro."},
        {"d:/", "Não é possível usar a raiz de um drive. Crie uma subpasta primeiro."},
        {"C:\\Program Files (x86)\\App",
         "Pasta protegida pelo sistema. Escolha outro local (não use c:\\program files)."},
        {"C:\\WINDOWS\\x", "Pasta protegida pelo sistema. Escolha outro local (não use c:\\windows)."},
        {"/", "Não é possível usar a raiz do sistema. Escolha ou crie uma subpasta dentro dele."},
        {"/mnt/disk", kDiskRoot},
        {"/mnt/disk/videos", "ok"},
        {"/run/media/user/disk", kDiskRoot},
        {"/run/media/user/disk/videos", "ok"},
        {"/media/user/disk", kDiskRoot},
        {"/media/user/disk/videos", "ok"},
        {"/home", kDiskRoot},  // the test's home folder lies elsewhere
        {"/home/someone/videos", "ok"},
        {"/Volumes/Disk", kDiskRoot},
        {"/usr/local/videos", "Pasta protegida pelo sistema. Escolha outro local (não use /usr)."},
        {"/etc", "Pasta protegida pelo sistema. Escolha outro local (não use /etc)."},
        {"/Media/videos", "ok"},
        {home.string(), kWholeHome},
        {temp.path().string(), kWholeHome},
        {(temp / "link-to-home").string(), kWholeHome},
        {(home / "new" / "..").string(), kWholeHome},
        {(home / "Vídeos").string(), kStandard},
        {(temp / "Baixados").string(), kStandard},
        {(home / "Vídeos" / "Clipes").string(), "ok"},
        {data_root().string(), kInternal},
        {(data_root() / "tools").string(), kInternal},
        {(data_root() / "tools" / "x").string(), kInternal},
        {(data_root() / "auth").string(), kInternal},
        {(data_root() / "logs" / "x").string(), kInternal},
        {(data_root() / "content" / "folders" / "x").string(), "ok"},
        {(data_root() / "outra").string(), "ok"},
        {(home / ".local").string(), kAboveInternal},
        {(home / ".local" / "share").string(), kAboveInternal},
        {(home / ".local" / "share" / "Outro").string(), kHidden},
        {(home / ".ssh").string(), kHidden},
        {(home / ".config" / "x").string(), kHidden},
        {(home / "Clipes" / ".ocultos").string(), "ok"},  // only the home's own hidden folders
        {(home / "Clipes").string(), "ok"},
        {"relative-dir", kRelative},
        {"../escape-rel", kRelative},
        {std::string("/mnt/disk/qv\0nul", 16), kInvalid},
        {"/mnt/disk/qv\nnova", kInvalid},
    };
    for (const auto& c : cases) EXPECT_EQ(verdict(c.path), c.expected) << c.path;
}

TEST_F(FolderChecksTest, ARefusalCreatesNothing) {
    // Both targets lie inside refused folders. The constructor did not create "auth", so a check
    // made after the creation would leave a visible trace there.
    for (const fs::path& path : {data_root() / "auth" / "novo", data_root() / "tools" / "novo"}) {
        EXPECT_EQ(prepare_folder_dir(path.string()).error_text(), kInternal);
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    // The part before a NUL, or a relative path under the working directory, is never created.
    const fs::path cut = temp / "qvnul";
    // A system call stops reading at the NUL and would create "qvnul", the part before it. The
    // whole string must therefore be judged before anything touches the disk.
    EXPECT_EQ(prepare_folder_dir(cut.string() + std::string(1, '\0') + "x").error_text(), kInvalid);
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_EQ(prepare_folder_dir("relative-dir").error_text(), kRelative);
    EXPECT_FALSE(fs::exists("relative-dir"));
    EXPECT_EQ(prepare_folder_dir((home / ".ssh").string()).error_text(), kHidden);
    EXPECT_FALSE(fs::exists(home / ".ssh"));
}

TEST_F(FolderChecksTest, PreparingCreatesAndTestsTheDirectory) {
    // Neither of the two levels exists yet, so the parent has to be created as well.
    const fs::path wanted = home / "Clipes" / "Novos";
    ASSERT_TRUE(prepare_folder_dir(wanted.string()));
    EXPECT_TRUE(fs::is_directory(wanted));
    EXPECT_TRUE(fs::is_empty(wanted));  // the write test leaves nothing behind

    // A regular file at the chosen path passes the checks on its name, so it has to be noticed
    // when the directory is prepared.
    qv::testing::write_test_file(home / "arquivo", "x");
    EXPECT_EQ(prepare_folder_dir((home / "arquivo").string()).error_text(),
              "O caminho existe mas não é uma pasta.");

    // A link created under a name that passed: judged again once it exists.
    fs::create_directory_symlink(data_root() / "tools", home / "atalho");
    EXPECT_EQ(prepare_folder_dir((home / "atalho").string()).error_text(), kInternal);
}

TEST_F(FolderChecksTest, AReadOnlyPlaceFailsTheWriteTest) {
    const fs::path mount_point = home / "somente-leitura";
    fs::create_directories(mount_point);
    // A read-only mount stops root as well, whom permission bits would not stop. Mounting needs a
    // privilege that many test environments lack, and then the test is skipped.
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        GTEST_SKIP() << "mounting a read-only tmpfs needs CAP_SYS_ADMIN: " << std::strerror(errno);
    // The result is kept and the file system unmounted before the check, so a failed expectation
    // cannot leave the mount in the way of the cleanup.
    auto checked = prepare_folder_dir(mount_point.string());
    ::umount2(mount_point.c_str(), MNT_DETACH);
    EXPECT_EQ(checked.error_text(), "Sem permissão de escrita nesse local: Read-only file system");
}

TEST_F(FolderChecksTest, AFolderThatKeepsItsFilesFailsTheRemoval) {
    const fs::path keeper = home / "guarda";
    fs::create_directories(keeper);
    // In a directory with the append-only attribute, files can be created but not removed. The
    // write test therefore succeeds in writing its file and fails at deleting it, which is hard to
    // bring about in any other way.
    const std::string make = "chattr +a '" + keeper.string() + "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "chattr +a is not available on this file system";
    auto checked = check_folder_writable(keeper);
    // Noted before the attribute is taken off. The attribute has to go before the test ends, or
    // the temporary directory could not be removed.
    const bool left = fs::exists(keeper / ".quorvanto-write-test");
    (void)std::system(("chattr -a '" + keeper.string() + "'").c_str());
    EXPECT_EQ(checked.error_text(), "Não consegui remover o arquivo de teste: Operation not permitted");
    EXPECT_TRUE(left);
}

TEST_F(FolderChecksTest, PathComparisons) {
    // The prefix is dropped when a drive letter follows it. A UNC path keeps it, because what
    // remains without it would not name the same place, and an ordinary path passes unchanged.
    EXPECT_EQ(strip_verbatim_prefix("\\\\?\\C:\\Videos"), fs::path("C:\\Videos"));
    EXPECT_EQ(strip_verbatim_prefix("\\\\?\\UNC\\server"), fs::path("\\\\?\\UNC\\server"));
    EXPECT_EQ(strip_verbatim_prefix("/home/x"), fs::path("/home/x"));

    fs::create_directories(home / "alvo");
    fs::create_directory_symlink(home / "alvo", home / "atalho");
    // With one side missing there is nothing to compare, so the answer is empty and not false.
    EXPECT_EQ(same_folder_path(std::nullopt, home), std::nullopt);
    // The link and its target differ as text but name one directory, so they count as the same. In
    // the next line "outro" does not exist, and the answer is still a plain false.
    EXPECT_EQ(same_folder_path(home / "atalho", home / "alvo"), true);
    EXPECT_EQ(same_folder_path(home / "alvo", home / "outro"), false);
    // The path is resolved as text, and none of these folders needs to exist: "." is dropped, and
    // ".." takes "b" away with it.
    EXPECT_EQ(normalize_path("/a/./b/../c"), fs::path("/a/c"));
}

}  // namespace
}  // namespace qv::library
