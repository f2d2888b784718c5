// dosbox.h - one DOSBox session that runs a batch file of DOS programs.
//
// A test program lays out its cases under run_dir/c (drive C:), with the
// programs they run, and hands the batch file that runs them to
// run_dosbox_session(); each case then finds what its run left there.
#ifndef TESTS_SUPPORT_DOSBOX_H
#define TESTS_SUPPORT_DOSBOX_H

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// Runs `bat` as C:\RUN.BAT in DOSBox, with run_dir/c as drive C:. In the
// batch file, `CALL \STATUS.BAT STATUS.TXT` writes the status of the
// program before it into STATUS.TXT. 0 when the whole batch file ran; else
// says why on standard error and returns 1.
int run_dosbox_session(const std::filesystem::path& run_dir,
                       const std::string& bat);

// The status STATUS.BAT wrote in dir, if any.
std::optional<int> dos_status(const std::filesystem::path& dir);

// What a run left in a file, or put there for one: its bytes as they
// stand; a file that is not there reads as empty.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

}  // namespace testing_support

#endif
