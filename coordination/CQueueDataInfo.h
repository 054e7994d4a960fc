// The heap items the workers' queues carry: agent events and webhook reports.
#pragma once

#include "afxstr.h"

// One agent event on its way to the event worker and on to the print worker.
// Created by the push, freed by the pop or by the worker's destruction.
class CQueueDataInfo {
public:
    CQueueDataInfo(int eventType, const CString& data) : m_nEventType(eventType), m_strData(data), m_nValue(0) {}

    int m_nEventType;   // E_EVENT_TYPE id
    CString m_strData;  // the event's JSON text
    int m_nValue;       // always 0
};

// One webhook report on its way to the report worker.
class CQueueToastData {
public:
    CQueueToastData(int type, const CString& text) : m_nType(type), m_strText(text) {}

    int m_nType;        // report level: 0 red, 1 orange, 2 green, others blue
    CString m_strText;
};
