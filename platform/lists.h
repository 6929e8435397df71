#pragma once
// The class library's pointer lists: TList (non-owning) and TObjectList<T> (owning).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sysutils.h"

namespace rs {

// Raises EListError "List index out of bounds (<index>)".
[[noreturn]] void ListIndexError(int32_t Index);

// A list of untyped pointers it does not own.
class TList : public TObject {
  public:
    TList() = default;
    TList(const TList&) = default;
    TList& operator=(const TList&) = default;

    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    // Setting a larger count appends null pointers; a smaller one drops the tail.
    void SetCount(int32_t NewCount);
    int32_t Capacity() const { return static_cast<int32_t>(fItems.capacity()); }
    void SetCapacity(int32_t NewCapacity);

    void* Items(int32_t Index) const {
        Check(Index);
        return fItems[static_cast<size_t>(Index)];
    }
    void SetItems(int32_t Index, void* Item) {
        Check(Index);
        fItems[static_cast<size_t>(Index)] = Item;
    }
    void* operator[](int32_t Index) const { return Items(Index); }

    int32_t Add(void* Item) {
        fItems.push_back(Item);
        return Count() - 1;
    }
    void Insert(int32_t Index, void* Item);
    void Delete(int32_t Index);
    // Removes the first occurrence; returns its former index or -1.
    int32_t Remove(const void* Item);
    // Removes the first occurrence and returns it; nullptr when absent.
    void* Extract(const void* Item);
    int32_t IndexOf(const void* Item) const;
    void Clear() {
        fItems.clear();
        fItems.shrink_to_fit();
    }
    void Exchange(int32_t Index1, int32_t Index2);
    void Move(int32_t CurIndex, int32_t NewIndex);
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }
    // Removes every null pointer.
    void Pack();
    // Sorts with a comparison returning <0, 0 or >0; equal items keep their order.
    void Sort(const std::function<int32_t(const void*, const void*)>& Compare);

    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

  private:
    void Check(int32_t Index) const {
        if (Index < 0 || Index >= Count())
            ListIndexError(Index);
    }
    std::vector<void*> fItems;
};

// A list that owns its objects: deleting an item, clearing or destroying the list frees
// them. Extract hands an object back to the caller without freeing it.
template <typename T> class TObjectList : public TObject {
  public:
    TObjectList() = default;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    TObjectList(TObjectList&&) noexcept = default;
    TObjectList& operator=(TObjectList&&) noexcept = default;

    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    T* Items(int32_t Index) const {
        Check(Index);
        return fItems[static_cast<size_t>(Index)].get();
    }
    T* operator[](int32_t Index) const { return Items(Index); }
    // Replaces an item, freeing the one it held.
    void SetItems(int32_t Index, std::unique_ptr<T> Item) {
        Check(Index);
        fItems[static_cast<size_t>(Index)] = std::move(Item);
    }

    int32_t Add(std::unique_ptr<T> Item) {
        fItems.push_back(std::move(Item));
        return Count() - 1;
    }
    // Constructs a T in place at the end and returns it.
    template <typename... A> T* Emplace(A&&... args) {
        fItems.push_back(std::make_unique<T>(std::forward<A>(args)...));
        return fItems.back().get();
    }
    void Insert(int32_t Index, std::unique_ptr<T> Item) {
        if (Index < 0 || Index > Count())
            ListIndexError(Index);
        fItems.insert(fItems.begin() + Index, std::move(Item));
    }
    // Frees the item at Index. The item is taken out of the list before it is freed, so
    // its destructor may look at the list.
    void Delete(int32_t Index) {
        Check(Index);
        std::unique_ptr<T> gone = std::move(fItems[static_cast<size_t>(Index)]);
        fItems.erase(fItems.begin() + Index);
    }
    int32_t IndexOf(const T* Item) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i].get() == Item)
                return static_cast<int32_t>(i);
        return -1;
    }
    // Frees the first occurrence; returns its former index or -1.
    int32_t Remove(const T* Item) {
        int32_t i = IndexOf(Item);
        if (i >= 0)
            Delete(i);
        return i;
    }
    // Takes an item out without freeing it; empty when absent.
    std::unique_ptr<T> Extract(const T* Item) {
        int32_t i = IndexOf(Item);
        if (i < 0)
            return nullptr;
        std::unique_ptr<T> out = std::move(fItems[static_cast<size_t>(i)]);
        fItems.erase(fItems.begin() + i);
        return out;
    }
    // Frees every item, last first.
    void Clear() {
        while (!fItems.empty()) {
            std::unique_ptr<T> gone = std::move(fItems.back());
            fItems.pop_back();
        }
    }
    ~TObjectList() override { Clear(); }
    void Exchange(int32_t Index1, int32_t Index2) {
        Check(Index1);
        Check(Index2);
        std::swap(fItems[static_cast<size_t>(Index1)], fItems[static_cast<size_t>(Index2)]);
    }
    void Move(int32_t CurIndex, int32_t NewIndex) {
        Check(CurIndex);
        Check(NewIndex);
        std::unique_ptr<T> item = std::move(fItems[static_cast<size_t>(CurIndex)]);
        fItems.erase(fItems.begin() + CurIndex);
        fItems.insert(fItems.begin() + NewIndex, std::move(item));
    }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }
    // Sorts with a comparison returning <0, 0 or >0; equal items keep their order.
    void Sort(const std::function<int32_t(const T*, const T*)>& Compare) {
        std::stable_sort(fItems.begin(), fItems.end(),
                         [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                             return Compare(a.get(), b.get()) < 0;
                         });
    }

    // Iteration yields T*.
    class const_iterator {
      public:
        using inner = typename std::vector<std::unique_ptr<T>>::const_iterator;
        explicit const_iterator(inner it) : it_(it) {}
        T* operator*() const { return it_->get(); }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return it_ == o.it_; }
        bool operator!=(const const_iterator& o) const { return it_ != o.it_; }

      private:
        inner it_;
    };
    const_iterator begin() const { return const_iterator(fItems.begin()); }
    const_iterator end() const { return const_iterator(fItems.end()); }

  private:
    void Check(int32_t Index) const {
        if (Index < 0 || Index >= Count())
            ListIndexError(Index);
    }
    std::vector<std::unique_ptr<T>> fItems;
};

} // namespace rs
