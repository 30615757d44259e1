#pragma once
// The command line of a Windows child process: Windows passes one string, and the child's C
// runtime splits it into arguments again.

#include <string>
#include <vector>

namespace vt {

// `argv` joined into one command line, each argument quoted where needed so that the Microsoft
// C runtime's parser (and CommandLineToArgvW) gives back exactly the same arguments: an
// argument without space, tab, line feed, vertical tab or double quote (and not empty) is kept
// as it is; any other is wrapped in double quotes, with each double quote escaped by a
// backslash and each run of backslashes doubled where it precedes a double quote. Works on
// UTF-8 text (only ASCII bytes are special). Pure; any thread.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace vt
