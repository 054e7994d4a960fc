// CProcessGroup: the processes one start began, the started one and every process it starts in turn.
#pragma once

#include "CScopedHandle.h"
#include <vector>

// Held in a job object without limits, so the processes run as they would, also once the group is
// gone. A process the system does not let into the job (an outer job may forbid it) is followed by
// itself, without what it starts.
class CProcessGroup {
public:
    CProcessGroup() = default;
    CProcessGroup(const CProcessGroup&) = delete;
    CProcessGroup& operator=(const CProcessGroup&) = delete;

    // Takes in a process created suspended, before it can start another.
    void Add(HANDLE process);
    // True while a process of the group runs.
    bool IsRunning() const;

private:
    CScopedHandle m_job;
    std::vector<CScopedHandle> m_alone;  // processes that could not join the job
};
