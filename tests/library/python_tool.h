// Runs a short python3 program (a standard tool on the machine) for fixtures
// made at test time and for checks by a standard JSON parser.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace libtest {

// The program's standard output; a missing python3 fails the test.
inline qbtest::ProcessResult RunPython(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> shellArgs = {"-c", "command -v python3 >/dev/null || exit 127; exec python3 -c \"$0\" \"$@\"",
                                          program};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    qbtest::ProcessResult r = qbtest::RunProcess("/bin/sh", shellArgs);
    EXPECT_NE(r.exitCode, 127) << "python3 is needed by this test and was not found on PATH";
    return r;
}

}  // namespace libtest
