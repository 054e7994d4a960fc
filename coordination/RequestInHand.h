// Which journaled request each worker thread has in hand, published without a lock, so that the
// crash handler can tell it on the crashed thread whatever that thread holds.
#pragma once

#include <winsock2.h>
#include <windows.h>

// While it lives, the calling thread has journal request id in hand (0: none); the one made before
// it on the same thread comes back at its end.
class CRequestInHand {
public:
    explicit CRequestInHand(int id);
    ~CRequestInHand();
    CRequestInHand(const CRequestInHand&) = delete;
    CRequestInHand& operator=(const CRequestInHand&) = delete;

    // The request thread has in hand, 0 for none.
    static int Of(DWORD thread);

private:
    int m_slot;        // -1 when every slot was taken: the request is not published
    LONG m_previous;
};

// The main program's crash recorder: the request the crashed thread had in hand gets its crash mark
// in the journal. Bounded in time, and allocates nothing.
void RecordCrashedRequest(DWORD crashedThreadId);
