// A new folder with a name no other caller gets, for files that belong to one run.
#pragma once

#include <string>

namespace corvalink {

// Makes the folder `prefix` followed by a few random characters, owner-only, and returns its
// path; "" when it could not be made.
std::string make_unique_dir(const std::string& prefix);

}  // namespace corvalink
