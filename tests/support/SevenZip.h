#pragma once
// 7-Zip as an independent checker of the images we write.
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlap::test {

// `7zz t` (with -t<type> when one is given) finds nothing wrong: not even a warning
// (a master checksum mismatch is only a warning to it).
inline void expectSevenZipHappy(const std::string& image, const std::string& type = {})
{
    const ShellResult r = runProgram(type.empty() ? std::vector<std::string>{"7zz", "t", image}
                                                  : std::vector<std::string>{"7zz", "t", "-t" + type, image});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* complaint : {"WARNING", "ERROR", "Error"})
        EXPECT_EQ(r.output.find(complaint), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Everything is Ok"), std::string::npos) << r.output;
}

} // namespace vorlap::test
