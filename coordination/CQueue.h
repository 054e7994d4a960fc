// Bounded first-in first-out queue of item pointers over a fixed ring of preallocated nodes.
#pragma once

#include "CZRTCriticalSection.h"
#include <new>

// One ring node: the item pointer and the next node. Deleting a node never frees its item.
template <typename T>
class CQueueData {
public:
    CQueueData() : m_data(nullptr), m_next(nullptr) {}
    virtual ~CQueueData() {}
    CQueueData(const CQueueData&) = delete;
    CQueueData& operator=(const CQueueData&) = delete;

    T m_data;
    CQueueData* m_next;
};

// At most MAX_QUEUE_SIZE items. Push and pop move pointers only; the items belong to the caller.
// The lock is kept for the life of the process: producers on other threads may still arrive
// while a worker is being destroyed at exit, and must find a lock that works and a queue that
// says it is closed, not freed nodes.
template <typename T>
class CQueue {
public:
    enum { MAX_QUEUE_SIZE = 100 };

    CQueue()
        : m_lock(new CZRTCriticalSection), m_maxSize(0), m_count(0), m_initialised(false), m_closed(false),
          m_head(nullptr), m_read(nullptr), m_write(nullptr)
    {
    }
    virtual ~CQueue() { DestroyQueue(); }
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;

    // Allocates the sentinels and the ring; false when an allocation failed (the queue then refuses
    // every push).
    bool InitQueue()
    {
        CZRTCriticalAutoRelease hold(m_lock);
        if (m_initialised) return true;
        m_initialised = true;
        m_head = new (std::nothrow) Node;
        m_read = new (std::nothrow) Node;
        m_write = new (std::nothrow) Node;
        if (!m_head || !m_read || !m_write) return false;
        Node* first = nullptr;
        Node* last = nullptr;
        for (int i = 0; i < MAX_QUEUE_SIZE; ++i) {
            Node* n = new (std::nothrow) Node;
            if (!n) break;
            if (!first) first = n;
            else last->m_next = n;
            last = n;
        }
        if (!first) return false;
        last->m_next = first;
        m_head->m_next = first;
        m_read->m_next = first;
        m_write->m_next = first;
        m_maxSize = RingSize();
        m_count = 0;
        return m_maxSize == MAX_QUEUE_SIZE;
    }

    // Deletes the nodes (not the items) and closes the queue: later pushes and pops are refused.
    void DestroyQueue()
    {
        if (!m_initialised) return;
        CZRTCriticalAutoRelease hold(m_lock);
        if (m_closed) return;
        m_closed = true;
        if (m_head && m_head->m_next) {
            Node* first = m_head->m_next;
            Node* n = first;
            do {
                Node* next = n->m_next;
                try { delete n; } catch (...) {}
                n = next;
            } while (n && n != first);
        }
        Node** sentinels[] = { &m_head, &m_read, &m_write };
        for (Node** s : sentinels) {
            try { delete *s; } catch (...) {}
            *s = nullptr;
        }
        m_count = 0;
        m_maxSize = 0;
    }

    // 1 queued; 0 full or closed. count and maxSize receive the state that refused the item.
    int Push(T item, int* count = nullptr, int* maxSize = nullptr)
    {
        CZRTCriticalAutoRelease hold(m_lock);
        if (count) *count = m_count;
        if (maxSize) *maxSize = m_maxSize;
        if (m_closed || !m_write || m_count + 1 > m_maxSize) return 0;
        ++m_count;
        m_write->m_next->m_data = item;
        m_write->m_next = m_write->m_next->m_next;
        return 1;
    }

    // 1 with the oldest item in *item (which may be null if a null was pushed); 0 when empty or
    // closed, with the count that refused it.
    int Pop(T* item, int* count = nullptr)
    {
        CZRTCriticalAutoRelease hold(m_lock);
        if (count) *count = m_count;
        if (m_closed || !m_read || m_count == 0) return 0;
        --m_count;
        Node* n = m_read->m_next;
        *item = n->m_data;
        n->m_data = nullptr;
        m_read->m_next = n->m_next;
        return 1;
    }

    // Takes every item out, oldest first, handing each to release; then rewinds the ring.
    template <typename F>
    void Drain(F release)
    {
        int n = GetCount();
        for (int i = 0; i < n; ++i) {
            T item = nullptr;
            if (!Pop(&item)) break;
            release(item);
        }
        CZRTCriticalAutoRelease hold(m_lock);
        if (m_closed || !m_head) return;
        m_read->m_next = m_head->m_next;
        m_write->m_next = m_head->m_next;
        m_count = 0;
    }

    // Read without the lock: only sizes a pass, which may under-count items pushed meanwhile.
    int GetCount() const { return m_count; }

private:
    typedef CQueueData<T> Node;

    int RingSize() const
    {
        int n = 0;
        const Node* first = m_head->m_next;
        const Node* p = first;
        do {
            ++n;
            p = p->m_next;
        } while (p != first);
        return n;
    }

    // guards every field below once the queue is initialised; never deleted (see above)
    CZRTCriticalSection* m_lock;
    int m_maxSize;
    volatile int m_count;
    bool m_initialised;
    bool m_closed;
    Node* m_head;   // next: the ring's first node, fixed
    Node* m_read;   // next: the node holding the oldest item
    Node* m_write;  // next: the node taking the next item
};
