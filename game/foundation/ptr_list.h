// game/foundation/ptr_list.h: the game's doubly linked list of pointers, whose iterators test
// their own validity. A breach of the iterator rules raises trap 22 (reported, never fatal)
// and the operation stops there without touching anything further:
//   - an iterator without an owner, or of another list, may not be compared, read or advanced;
//   - the end position may not be read or advanced;
//   - an iterator to erase must have an owner and must not be the end position;
//   - the first element may not be taken from an empty list.
// Correct code never breaks these rules, and no routine here breaks them on a well-formed list.
#pragma once

#include <cstdint>

#include "runtime/cpu/trap_report.h"

namespace game {

inline constexpr uint16_t kContainerCheckTrap = 22;

template <typename T>
class PtrList {
 public:
  struct Node {
    Node* next = nullptr;
    Node* previous = nullptr;
    T* value = nullptr;
  };

  struct Iterator {
    const PtrList* owner = nullptr;
    Node* node = nullptr;  // the list's sentinel is the end position

    friend bool operator==(const Iterator&, const Iterator&) = default;
  };

  PtrList() {
    head_ = new Node;
    head_->next = head_->previous = head_;
  }
  // Frees the nodes; the values belong to whoever put them in (DeleteAll deletes them).
  ~PtrList() {
    Clear();
    delete head_;
  }
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Iterator Begin() const { return {this, head_->next}; }
  Iterator End() const { return {this, head_}; }

  // Rule 1: true when the iterator belongs to this list; traps otherwise.
  bool Check(const Iterator& it) const {
    if (it.owner == this) return true;
    Trap();
    return false;
  }
  // The value at the iterator, or null after a trap (foreign iterator, end position).
  T* Value(const Iterator& it) const {
    if (!Check(it)) return nullptr;
    if (it.node == head_) {
      Trap();
      return nullptr;
    }
    return it.node->value;
  }
  // Moves to the next node; false after a trap (foreign iterator, end position).
  bool Advance(Iterator& it) const {
    if (!Check(it)) return false;
    if (it.node == head_) {
      Trap();
      return false;
    }
    it.node = it.node->next;
    return true;
  }
  // The last value, or null for an empty list.
  T* Back() const { return size_ == 0 ? nullptr : head_->previous->value; }
  // The first value; traps on an empty list and gives null.
  T* Front() const {
    if (size_ == 0) {
      Trap();
      return nullptr;
    }
    return head_->next->value;
  }

  // Links a new node holding value at the back.
  void PushBack(T* value) { Insert(End(), value); }

  // Links a new node holding value in front of the iterator's node (at the back for the end
  // position) and gives its iterator. A foreign iterator traps and inserts nothing; the result
  // is then the iterator itself.
  Iterator Insert(Iterator before, T* value) {
    if (before.owner != this) {
      Trap();
      return before;
    }
    Node* node = new Node{before.node, before.node->previous, value};
    before.node->previous->next = node;
    before.node->previous = node;
    ++size_;
    return {this, node};
  }

  // Unlinks and frees the node at the iterator and gives the iterator of the next node. An
  // iterator without an owner, of another list, or at the end traps and erases nothing; the
  // result is then the iterator itself.
  Iterator Erase(Iterator it) {
    if (it.owner != this || it.node == head_) {
      Trap();
      return it;
    }
    Node* next = it.node->next;
    it.node->previous->next = next;
    next->previous = it.node->previous;
    delete it.node;
    --size_;
    return {this, next};
  }

  // Frees every node (not the values) and empties the list.
  void Clear() {
    Node* node = head_->next;
    while (node != head_) {
      Node* next = node->next;
      delete node;
      node = next;
    }
    head_->next = head_->previous = head_;
    size_ = 0;
  }

  // Erases every node whose value equals *wanted, read again at each node.
  void Remove(T* const* wanted) {
    Iterator it = Begin();
    while (Check(it) && it.node != head_) {
      if (Value(it) == *wanted) {
        it = Erase(it);
      } else if (!Advance(it)) {
        return;
      }
    }
  }

  // Deletes every value (null ones are skipped) and empties the list; each object is deleted
  // before its node is erased.
  void DeleteAll() {
    while (size_ != 0) {
      T* value = Front();
      delete value;
      Erase(Begin());
    }
  }

  // Deletes the object, then removes its pointer: only pointer values are compared afterwards,
  // never the freed object. A null object removes the null values.
  void RemoveAndDelete(T* object) {
    T* const copy = object;
    delete copy;
    Remove(&copy);
  }

  // Calls fn(value) for every node in order, with the walk's checks.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (Iterator it = Begin(); Check(it) && it.node != head_;) {
      fn(Value(it));
      if (!Advance(it)) return;
    }
  }

 private:
  static void Trap() { loom::cpu::ReportTrap(kContainerCheckTrap); }

  Node* head_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace game
