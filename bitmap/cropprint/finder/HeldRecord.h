// A scope guard for a record whose memory a Free… routine releases: the
// record is freed on every exit of the scope that holds the guard, unless
// release() hands it on to the caller.
#pragma once

template <class T, void (*Free)(T*)>
class HeldRecord {
public:
    explicit HeldRecord(T* record) : m_record(record) {}
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;
    ~HeldRecord()
    {
        if (m_record)
            Free(m_record);
    }
    void release() { m_record = nullptr; }

private:
    T* m_record;
};
