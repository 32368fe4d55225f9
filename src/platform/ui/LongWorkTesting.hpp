#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "base/Progress.hpp"

// A seam through which tests hold long work at a chosen step. The program
// never calls it.

namespace platform {

// Called on the working thread at every report of the work, with the
// description it runs under and what it reported. An empty hook removes it.
using ReportHook = std::function<void(const QString& description, uint64_t done, uint64_t total,
                                      const Progress& progress)>;
void SetReportHookForTesting(ReportHook hook);

}  // namespace platform
