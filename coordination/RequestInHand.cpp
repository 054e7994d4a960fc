// CRequestInHand: a few slots of (thread, request) written only by their own thread, read by the
// crash recorder on the crashed thread.
#include "RequestInHand.h"
#include "COwedPrintWork.h"

namespace {
struct Slot {
    volatile LONG thread;  // 0 while free
    volatile LONG id;
    int depth;             // holders alive on the slot's thread; its own thread only
};
// The event worker and the print worker, with room for the test programs' threads.
Slot g_slots[16];
const int kSlots = (int)(sizeof g_slots / sizeof g_slots[0]);

int FindSlot(DWORD thread)
{
    for (int i = 0; i < kSlots; ++i)
        if ((DWORD)g_slots[i].thread == thread) return i;
    return -1;
}
}

CRequestInHand::CRequestInHand(int id) : m_slot(-1), m_previous(0)
{
    const DWORD self = GetCurrentThreadId();
    m_slot = FindSlot(self);
    if (m_slot < 0) {
        for (int i = 0; i < kSlots && m_slot < 0; ++i)
            if (InterlockedCompareExchange(&g_slots[i].thread, (LONG)self, 0) == 0) m_slot = i;
        if (m_slot < 0) return;
        g_slots[m_slot].id = 0;
        g_slots[m_slot].depth = 0;
    }
    ++g_slots[m_slot].depth;
    m_previous = g_slots[m_slot].id;
    InterlockedExchange(&g_slots[m_slot].id, id);
}

CRequestInHand::~CRequestInHand()
{
    if (m_slot < 0) return;
    InterlockedExchange(&g_slots[m_slot].id, m_previous);
    // The outermost one frees the slot: a thread that ends leaves none behind.
    if (--g_slots[m_slot].depth == 0) InterlockedExchange(&g_slots[m_slot].thread, 0);
}

int CRequestInHand::Of(DWORD thread)
{
    const int slot = FindSlot(thread);
    return slot < 0 ? 0 : (int)g_slots[slot].id;
}

void RecordCrashedRequest(DWORD crashedThreadId)
{
    const int id = CRequestInHand::Of(crashedThreadId);
    if (id > 0) g_OwedPrintWork.MarkCrashed(id);
}
