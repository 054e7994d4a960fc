// CBasePort: the 4095-byte send buffer and the send contract of every port.
#include "CBasePort.h"
#include "CSimpleLog.h"
#include "TextFormat.h"
#include <cstring>

CBasePort::CBasePort()
{
    ClearBuffer();
}

CBasePort::~CBasePort()
{
    ClearBuffer();
    m_lastJob = 0;
}

void CBasePort::ClearBuffer()
{
    memset(m_buffer, 0, sizeof m_buffer);
    m_used = 0;
}

void CBasePort::StartJob()
{
    ClearBuffer();
    m_jobResult = PRINT_RESULT_SUCCESS;
    InterlockedExchange(&m_lastJob, 0);
}

int CBasePort::FailJob(int code)
{
    if (code != PRINT_RESULT_SUCCESS && m_jobResult == PRINT_RESULT_SUCCESS) m_jobResult = code;
    return m_jobResult;
}

int CBasePort::FlushPending(const char* where)
{
    const int pending = m_used;
    int r = SendCurrentMemoryPrintData();
    ClearBuffer();
    if (r != PRINT_RESULT_SUCCESS) {
        LOG_ERROR("[%s] SendCurrentMemoryPrintData Fail... Size [%d]", where, pending);
        if (m_jobResult == PRINT_RESULT_SUCCESS)
            LOG_ERROR("[%s] Job Failed [%d]... Later Flushes Report It", where, r);
        FailJob(r);
    }
    return r;
}

int CBasePort::AppendChunk(const char* data, int size, int flush, const char* where)
{
    if (m_used + size > MAX_PENDING_SIZE) {
        LOG_INFO("[%s] Buffer Full... SendCurrentMemoryPrintData Add Data [%s] Size [%d]", where,
                 (LPCSTR)BufferToString(data, size), size);
        int r = FlushPending(where);
        if (r != PRINT_RESULT_SUCCESS) return r; // the new data is dropped
    }
    memcpy(m_buffer + m_used, data, (size_t)size);
    m_used += size;
    if (!flush) return PRINT_RESULT_SUCCESS;
    return FlushPending(where);
}

int CBasePort::SendWithContract(const char* data, int size, int flush, const char* where, const char* notOpenText)
{
    if (!IsPortOpen()) {
        LOG_ERROR("[%s] %s", where, notOpenText);
        return PRINT_RESULT_PORT_FAIL;
    }
    if (!data) {
        LOG_ERROR("[%s] Input Param NULL!!!", where);
        return PRINT_RESULT_NULL_ARG;
    }
    if (size <= 0) {
        LOG_ERROR("[%s] Input Param Zero Size!!!", where);
        return PRINT_RESULT_EMPTY_DATA;
    }
    BeforeAppend();
    // More than the buffer holds in one call goes through in buffer-sized chunks, in order;
    // only the last one carries the flush.
    int first = PRINT_RESULT_SUCCESS;
    for (int at = 0; at < size; at += MAX_PENDING_SIZE) {
        const int chunk = size - at < MAX_PENDING_SIZE ? size - at : MAX_PENDING_SIZE;
        const bool last = at + chunk >= size;
        int r = AppendChunk(data + at, chunk, last ? flush : 0, where);
        if (r != PRINT_RESULT_SUCCESS && first == PRINT_RESULT_SUCCESS) first = r;
    }
    // A flush is where the job's bytes are committed (a copy's cut, the job's end): it answers for
    // every write of the job, so a sheet with a hole never counts as printed.
    if (flush && first == PRINT_RESULT_SUCCESS) return m_jobResult;
    return first;
}
