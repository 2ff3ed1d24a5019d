#pragma once
// Ids for review jobs: 128 random bits as 32 hex digits, so one client
// cannot guess or count its way to another's job.
#include <string>

namespace kestrelwood::jobs {

/// Thread: any.
std::string newJobId();

}  // namespace kestrelwood::jobs
