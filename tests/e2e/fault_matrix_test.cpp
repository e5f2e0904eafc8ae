// The fault matrix: one table of what can go wrong with one file of a run, from the disk, the
// system, the names and the kinds of files. Most rows run in directory mode beside a good layout,
// some name one layout. Every row must say exactly what went wrong on standard error, in lines
// that name their files, print no report line for the failed file, leave no partial output and
// no temporary file, still convert the good file where the fault does not hit it too, and end
// with status 2. The child gets SIGXFSZ at its default disposition.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/temp_dir.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// A layout whose PNG at -w 0 is far beyond the output stream's buffer, so that a failing write
// shows inside libpng, and one whose PNG at the default width is above the 1000-byte file size
// limit but fits the buffer, so that the failure shows only when the stream is flushed.
[[maybe_unused]] std::string large_layout() { return noisy_layout(512, 2000); }
[[maybe_unused]] std::string medium_layout() { return noisy_layout(128, 30); }

// Three million corners: 48 MB of vertices, all at one point, under the given size line.
[[maybe_unused]] std::string three_million_corners(const char* size_line) {
    std::string text = std::string("h\n") + size_line + "\n";
    text.reserve(text.size() + 12 * 1000 * 1000);
    for (int i = 0; i < 3 * 1000 * 1000; ++i) text += "0,0\n";
    return text;
}

struct FaultCase {
    const char* name;
    // Prepares the failing file (and what makes it fail) in the folder; false on failure.
    std::function<bool(const ToolTest&)> prepare;
    // Options, and the layout's path for a row that names one (then good.dds.csv is not
    // converted: good_converts is false).
    std::vector<std::string> args;
    std::string message;                 // all of standard error
    std::set<std::string> bad_names;     // what the folder holds besides good.dds.*
    std::size_t file_size_limit = 0;     // RLIMIT_FSIZE in bytes; 0: none
    std::size_t address_space_mib = 0;   // RLIMIT_AS; 0: none
    bool good_converts = true;           // false when the fault hits every file, or one is named
    int status = 2;                      // a failed file makes the run's status 2
    const char* stdout_path = "";        // standard output to this file instead of the test
    bool unprivileged = false;           // run as user nobody when the test runs as root
    // Further checks of what the folder holds afterwards.
    std::function<void(const ToolTest&)> verify = [](const ToolTest&) {};
};

#ifndef _WIN32
bool link_to(const std::string& target, const std::string& link) {
    return symlink(target.c_str(), link.c_str()) == 0;
}

// A folder the tool's user cannot write, holding out.png, which they can; the whole temporary
// folder readable by user nobody, who runs the tool when the test runs as root.
bool unwritable_folder_with_writable_file(const ToolTest& d) {
    return chmod(d.dir().c_str(), 0755) == 0 && make_parent_folders(d.file("sub/out.png")) &&
           write_file(d.file("sub/out.png"), "old") &&
           chmod(d.file("sub/out.png").c_str(), 0666) == 0 &&
           chmod(d.file("sub").c_str(), 0555) == 0 &&
           write_file(d.file("bad.dds.csv"), large_layout());
}
#endif

class FaultMatrixTest : public ToolTestWithParam<FaultCase> {};

TEST_P(FaultMatrixTest, ReportedNothingLostRunGoesOn) {
#ifdef _WIN32
    GTEST_SKIP() << "needs symbolic links, FIFOs, /dev/full, file-size and address-space limits";
#else
    const FaultCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (c.address_space_mib != 0) {
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    }
#endif
    ASSERT_TRUE(write("good.dds.csv", layout_text(8, kTriangle)));
    ASSERT_TRUE(c.prepare(*this));

    ProcessOptions options;
    options.args = c.args;
    options.stdout_path = c.stdout_path;
    if (c.file_size_limit != 0) options.file_size_limit = c.file_size_limit;
    const rlim_t address_space = static_cast<rlim_t>(c.address_space_mib) << 20;
    const bool as_nobody = c.unprivileged && geteuid() == 0;
    options.before_exec = [address_space, as_nobody] {
        const rlimit limit{address_space, address_space};
        if (address_space != 0 && setrlimit(RLIMIT_AS, &limit) != 0) return false;
        return !as_nobody || (setgid(65534) == 0 && setuid(65534) == 0);
    };
    const ProcessResult result = run_with(options);

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, c.status) << describe(result);
    EXPECT_EQ(result.err, c.message) << describe(result);
    std::set<std::string> expected = c.bad_names;
    expected.insert("good.dds.csv");
    const bool derived_names =
        std::find(c.args.begin(), c.args.end(), "-o") == c.args.end();
    const bool reports_to_test = *c.stdout_path == '\0';
    if (c.good_converts) {
        EXPECT_EQ(result.out, derived_names && reports_to_test
                                  ? report_line("good.dds.csv", "good.dds.png", 8, 1)
                                  : "");
        if (derived_names) {
            expected.insert("good.dds.png");
            DecodedPng image;
            ASSERT_TRUE(png("good.dds.png", &image));
            EXPECT_TRUE(is_plain_rgba_png(image, 8));
        }
    } else {
        EXPECT_EQ(result.out, "");
    }
    // No partial output and no temporary file: the folder holds exactly what it should.
    EXPECT_EQ(names(), expected);
    c.verify(*this);
    chmod(file("sub").c_str(), 0755);  // lets the folder be removed whoever ran the tool
#endif
}

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMatrixTest,
    testing::Values(
        // Every file's output goes to a folder that does not exist: each says so.
        FaultCase{"OutputFolderMissing",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle));
                  },
                  {"-o", "missing/out.png", "bad.dds.csv"},
                  "missing/out.png: No such file or directory\n", {"bad.dds.csv"}, 0, 0, false},
        FaultCase{"OutputPathIsAFolder",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle)) &&
                             make_parent_folders(d.file("bad.dds.png/x"));
                  },
                  {}, "bad.dds.png: Is a directory\n", {"bad.dds.csv", "bad.dds.png"}},
        // The disk fills part-way, inside libpng: the system's reason, not libpng's.
        FaultCase{"DiskFillsInsideLibpng",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), large_layout());
                  },
                  {"-w", "0"}, "bad.dds.png: File too large\n", {"bad.dds.csv"}, 1000},
        // The image fits the stream's buffer: the write fails only when it is flushed.
        FaultCase{"DiskFullShowsAtFlush",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), medium_layout());
                  },
                  {}, "bad.dds.png: File too large\n", {"bad.dds.csv"}, 1000},
        // `ulimit -f 16` in a shell: SIGXFSZ at its default would kill the tool mid-file.
        FaultCase{"ShellFileSizeLimit",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), large_layout()) &&
                             write_file(d.file("bad.dds.png"), "previous");
                  },
                  {"-w", "0"}, "bad.dds.png: File too large\n", {"bad.dds.csv", "bad.dds.png"},
                  16 * 1024, 0, true, 2, "", false,
                  [](const ToolTest& d) {
                      EXPECT_EQ(file_contents(d.file("bad.dds.png")), "previous");
                  }},
        // /dev/full reached through a link named like the output: written directly, and neither
        // the link nor the device goes.
        FaultCase{"FullDeviceThroughLink",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), large_layout()) &&
                             link_to("/dev/full", d.file("bad.dds.png"));
                  },
                  {"-w", "0"}, "bad.dds.png: No space left on device\n",
                  {"bad.dds.csv", "bad.dds.png"}},
        FaultCase{"FullDeviceShowsOnlyAtClose",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle)) &&
                             link_to("/dev/full", d.file("bad.dds.png"));
                  },
                  {}, "bad.dds.png: No space left on device\n", {"bad.dds.csv", "bad.dds.png"}},
        // -o naming a link to /dev/full: every file fails alike.
        FaultCase{"NamedFullDevice",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle)) &&
                             link_to("/dev/full", d.file("full.png"));
                  },
                  {"-o", "full.png"},
                  "full.png: No space left on device\nfull.png: No space left on device\n",
                  {"bad.dds.csv", "full.png"}, 0, 0, false},
        // No temporary file can be made beside the target: written in place, and the partial
        // file that then cannot be removed is named.
        FaultCase{"PartialFileCannotBeRemoved", unwritable_folder_with_writable_file,
                  {"-w", "0", "-o", "sub/out.png", "bad.dds.csv"},
                  "sub/out.png: File too large\n"
                  "sub/out.png: partly written and could not be removed: Permission denied\n",
                  {"bad.dds.csv", "sub"}, 1000, 0, false, 2, "", true},
        // A failed write through a hard link leaves both names' content as it was.
        FaultCase{"HardLinkedOutput",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), large_layout()) &&
                             write_file(d.file("out.png"), "old") &&
                             link(d.file("out.png").c_str(), d.file("other.png").c_str()) == 0;
                  },
                  {"-w", "0", "-o", "out.png", "bad.dds.csv"}, "out.png: File too large\n",
                  {"bad.dds.csv", "out.png", "other.png"}, 1000, 0, false, 2, "", false,
                  [](const ToolTest& d) {
                      EXPECT_EQ(file_contents(d.file("out.png")), "old");
                      EXPECT_EQ(file_contents(d.file("other.png")), "old");
                  }},
        // The output is the layout itself, by its own name, a symbolic link or a hard link.
        FaultCase{"OutputIsTheLayout",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle));
                  },
                  {"-o", "bad.dds.csv", "bad.dds.csv"},
                  "bad.dds.csv: not used as the -o file: a name that contains .dds.csv would be "
                  "read as a layout\n",
                  {"bad.dds.csv"}, 0, 0, false, 2, "", false,
                  [](const ToolTest& d) {
                      EXPECT_EQ(file_contents(d.file("bad.dds.csv")), layout_text(8, kTriangle));
                  }},
        FaultCase{"OutputLinksToTheLayout",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle)) &&
                             link_to("bad.dds.csv", d.file("soft.png")) &&
                             link(d.file("bad.dds.csv").c_str(), d.file("hard.png").c_str()) == 0;
                  },
                  {"-o", "soft.png", "./bad.dds.csv"},
                  "soft.png: not used as the -o file: it is the input ./bad.dds.csv\n",
                  {"bad.dds.csv", "soft.png", "hard.png"}, 0, 0, false, 2, "", false,
                  [](const ToolTest& d) {
                      EXPECT_EQ(file_contents(d.file("bad.dds.csv")), layout_text(8, kTriangle));
                  }},
        // A hard link is the same file under another name: known by its identity.
        FaultCase{"OutputIsAHardLinkToTheLayout",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle)) &&
                             link(d.file("bad.dds.csv").c_str(), d.file("hard.png").c_str()) == 0;
                  },
                  {"-o", "hard.png", "bad.dds.csv"},
                  "hard.png: not used as the -o file: it is the input bad.dds.csv\n",
                  {"bad.dds.csv", "hard.png"}, 0, 0, false, 2, "", false,
                  [](const ToolTest& d) {
                      EXPECT_EQ(file_contents(d.file("bad.dds.csv")), layout_text(8, kTriangle));
                  }},
        // In directory mode, one -o file named like a layout is refused before anything runs.
        FaultCase{"FolderOutputNamedLikeLayout",
                  [](const ToolTest& d) {
                      return write_file(d.file("b.dds.csv"), layout_text(8, kTriangle));
                  },
                  {"-o", "b.dds.csv"},
                  "b.dds.csv: not used as the -o file of a whole folder: a name that contains "
                  ".dds.csv would be read as a layout\n",
                  {"b.dds.csv"}, 0, 0, false, 2},
        FaultCase{"LayoutIsAFolder",
                  [](const ToolTest& d) { return make_parent_folders(d.file("x.dds.csv/y")); },
                  {}, "x.dds.csv: not a regular file\n", {"x.dds.csv"}},
        // A FIFO, or a link to an endless device, would hang the run if it were read.
        FaultCase{"LayoutIsAFifo",
                  [](const ToolTest& d) {
                      return mkfifo(d.file("x.dds.csv").c_str(), 0644) == 0;
                  },
                  {}, "x.dds.csv: not a regular file\n", {"x.dds.csv"}},
        FaultCase{"LayoutLinksToDevZero",
                  [](const ToolTest& d) { return link_to("/dev/zero", d.file("z.dds.csv")); },
                  {}, "z.dds.csv: not a regular file\n", {"z.dds.csv"}},
        // A name with a line end cannot forge a second line.
        FaultCase{"NameWithControlCharacters",
                  [](const ToolTest& d) {
                      return make_parent_folders(d.file("a\nb\x1b.dds.csv/y"));
                  },
                  {}, "a\\nb\\x1b.dds.csv: not a regular file\n", {"a\nb\x1b.dds.csv"}},
        // Listed, then gone when it is opened: a link whose target has been removed.
        FaultCase{"LayoutGoneBeforeOpening",
                  [](const ToolTest& d) { return link_to("removed.csv", d.file("gone.dds.csv")); },
                  {}, "gone.dds.csv: No such file or directory\n", {"gone.dds.csv"}},
        // 40 MiB of address space cannot hold 48 MB of vertices.
        FaultCase{"VertexListDoesNotFit",
                  [](const ToolTest& d) {
                      return write_file(d.file("many.dds.csv"), three_million_corners("8"));
                  },
                  {}, "many.dds.csv: Cannot allocate memory\n", {"many.dds.csv"}, 0, 40},
        // The same corners under a refused size line are never read: it fits.
        FaultCase{"SizeRefusedBeforeTheCorners",
                  [](const ToolTest& d) {
                      return write_file(d.file("many.dds.csv"), three_million_corners("0"));
                  },
                  {},
                  "many.dds.csv: line 2 should hold the texture size, found \"0\"\n",
                  {"many.dds.csv"}, 0, 40},
        // 58 MiB holds the vertices (about 52 MiB with the program) but not the drawing's
        // sorting of a million triangles (about 63 MiB in all).
        FaultCase{"DrawingDoesNotFit",
                  [](const ToolTest& d) {
                      return write_file(d.file("many.dds.csv"), three_million_corners("8"));
                  },
                  {}, "many.dds.csv: Cannot allocate memory\n", {"many.dds.csv"}, 0, 58},
        // Standard output cannot take the image, large or small: named as standard output.
        FaultCase{"ImageOntoFullStandardOutput",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), large_layout());
                  },
                  {"-w", "0", "-o", "-", "bad.dds.csv"},
                  "standard output: No space left on device\n", {"bad.dds.csv"}, 0, 0, false, 2,
                  "/dev/full"},
        FaultCase{"SmallImageOntoFullStandardOutput",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle));
                  },
                  {"-o", "-", "bad.dds.csv"}, "standard output: No space left on device\n",
                  {"bad.dds.csv"}, 0, 0, false, 2, "/dev/full"},
        // Report lines that standard output cannot take are said to be lost, once, and the
        // status tells; the images are written.
        FaultCase{"ReportLinesOntoFullStandardOutput",
                  [](const ToolTest& d) {
                      return write_file(d.file("bad.dds.csv"), layout_text(8, kTriangle));
                  },
                  {}, "standard output: No space left on device\n",
                  {"bad.dds.csv", "bad.dds.png"}, 0, 0, true, 2, "/dev/full"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

using ClosedStandardOutput = ToolTest;

// A reader that closed standard output: images there end the tool as SIGPIPE ends any program,
// leaving nothing behind; report lines there are said to be lost, and the images are written.
TEST_F(ClosedStandardOutput, ImagesEndTheRunAsSigpipeDoes) {
    ASSERT_TRUE(write("a.dds.csv", large_layout()));
    ProcessOptions options;
    options.args = {"-o", "-", "a.dds.csv"};
    options.stdout_closed = true;
    const ProcessResult result = run_with(options);
    ASSERT_FALSE(result.exited) << describe(result);
    EXPECT_EQ(result.signal_number, SIGPIPE);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(names(), std::set<std::string>{"a.dds.csv"});
}

TEST_F(ClosedStandardOutput, ReportLinesAreSaidLost) {
    ASSERT_TRUE(write("a.dds.csv", layout_text(8, kTriangle)));
    ASSERT_TRUE(write("b.dds.csv", layout_text(8, kTriangle)));
    ProcessOptions options;
    options.stdout_closed = true;
    const ProcessResult result = run_with(options);
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "standard output: Broken pipe\n");
    DecodedPng image;
    EXPECT_TRUE(png("a.dds.png", &image));
    EXPECT_TRUE(png("b.dds.png", &image));
}

// The stream buffer is what separates the two disk-full cases above; make sure their layouts
// still fall on either side of it, so that each case tests what it says.
TEST(FaultMatrixLayouts, StraddleTheStreamBuffer) {
    const auto png_size = [](const std::string& layout, const char* width) {
        const TempDir dir;
        if (dir.path().empty() || !write_file(dir.file("probe.dds.csv"), layout)) return 0ul;
        return static_cast<unsigned long>(
            run_tool(dir.path(), {"-w", width, "-o", "-", "probe.dds.csv"}).out.size());
    };
    struct stat info {};
    ASSERT_EQ(stat("/tmp", &info), 0);
    const auto buffer = static_cast<unsigned long>(info.st_blksize);
    EXPECT_LT(png_size(medium_layout(), "1"), buffer);
    EXPECT_GT(png_size(medium_layout(), "1"), 1000ul);
    EXPECT_GT(png_size(large_layout(), "0"), 16ul * 1024);
}
#else
// Windows has no /dev/full, no FIFOs, no file-size and no address-space limit for a child.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FaultMatrixTest);
#endif

}  // namespace
}  // namespace ostrel::test
