// The growable array of the template library: the small subset the model
// information library uses. Add throws std::bad_alloc when memory runs out,
// as the template library throws its own exception.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

template <typename E>
class CAtlArray {
public:
    CAtlArray() = default;
    CAtlArray(const CAtlArray&) = delete;
    CAtlArray& operator=(const CAtlArray&) = delete;

    size_t GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    size_t Add(const E& element)
    {
        m_items.push_back(element);
        return m_items.size() - 1;
    }
    size_t Add(E&& element)
    {
        m_items.push_back(std::move(element));
        return m_items.size() - 1;
    }
    void RemoveAll() { m_items.clear(); }
    E& GetAt(size_t i) { return m_items[i]; }
    const E& GetAt(size_t i) const { return m_items[i]; }
    E& operator[](size_t i) { return m_items[i]; }
    const E& operator[](size_t i) const { return m_items[i]; }
    E* GetData() { return m_items.empty() ? nullptr : m_items.data(); }
    const E* GetData() const { return m_items.empty() ? nullptr : m_items.data(); }

private:
    std::vector<E> m_items;
};

#pragma GCC visibility pop
