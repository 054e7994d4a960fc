// CProcessGroup: a job object that the started processes join, and the ones left out of it.
#include "ProcessGroup.h"
#include "CSimpleLog.h"
#include "ErrorText.h"

// Puts processes into one job object, created at the first Add, and keeps a separate handle for
// each process that could not join. The running check asks the job first and then those handles,
// so both kinds count.
void CProcessGroup::Add(HANDLE process)
{
    if (!m_job.IsValid()) m_job.Reset(CreateJobObjectA(nullptr, nullptr));
    if (m_job.IsValid() && AssignProcessToJobObject(m_job.Get(), process)) return;
    const DWORD error = GetLastError();
    LOG_WARN("[%s] Process not in the job, followed alone... [%lu] %s", "CProcessGroup::Add", error,
             (LPCSTR)GetErrorText(error));
    HANDLE own = nullptr;
    // A duplicate is kept because the caller closes its own handle; SYNCHRONIZE is all the wait in
    // IsRunning needs.
    if (DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0))
        m_alone.emplace_back(own);
}

bool CProcessGroup::IsRunning() const
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (m_job.IsValid() &&
        QueryInformationJobObject(m_job.Get(), JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) &&
        info.ActiveProcesses > 0)
        return true;
    // A zero timeout polls without blocking.
    for (const CScopedHandle& p : m_alone)
        if (WaitForSingleObject(p.Get(), 0) == WAIT_TIMEOUT) return true;
    return false;
}
