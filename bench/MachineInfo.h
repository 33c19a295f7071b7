// A few lines that say which machine a run was made on.
#pragma once

#include <string>
#include <vector>

// The CPU model and count, the kernel, and the file system that holds Folder.
std::vector<std::string> DescribeMachine(const std::string& Folder);
