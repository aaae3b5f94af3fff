// Small helpers shared by the binding's files: owned references, text conversion, the
// interpreter-lock guard, C++ values boxed inside Python objects, and class creation.
//
// Everything here needs the interpreter lock held unless it says otherwise, and uses only
// the stable ABI.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"

namespace qov::py {

// One owned reference; released when the holder goes out of scope.
class PyRef {
 public:
  PyRef() = default;
  explicit PyRef(PyObject* owned) : p_(owned) {}
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& o) noexcept : p_(o.release()) {}
  PyRef& operator=(PyRef&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~PyRef() { Py_XDECREF(p_); }

  PyObject* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  PyObject* release() {
    PyObject* p = p_;
    p_ = nullptr;
    return p;
  }
  void reset(PyObject* owned = nullptr) {
    PyObject* old = p_;
    p_ = owned;
    Py_XDECREF(old);
  }

 private:
  PyObject* p_ = nullptr;
};

// A new `str` from UTF-8 text; invalid sequences become U+FFFD, so a stored text always
// converts. Null with the error pending only when memory runs out.
PyObject* text_to_py(std::string_view text);

// The `__name__` of the object's type, for messages ("int", "NoneType"); "object" when the
// name cannot be read (the lookup's error is cleared).
std::string type_name_of(PyObject* obj);

// Releases the interpreter lock for the lifetime of the guard and takes it back when the
// guard ends, also while an exception unwinds through it. Code inside must not touch
// Python objects.
class GilRelease {
 public:
  GilRelease() : state_(PyEval_SaveThread()) {}
  GilRelease(const GilRelease&) = delete;
  GilRelease& operator=(const GilRelease&) = delete;
  ~GilRelease() { PyEval_RestoreThread(state_); }

  // Holds the lock again for its own lifetime, inside a release on the same thread, and
  // gives it back when it ends.
  class Held {
   public:
    explicit Held(GilRelease& release) : release_(release) { PyEval_RestoreThread(release_.state_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { release_.state_ = PyEval_SaveThread(); }

   private:
    GilRelease& release_;
  };

 private:
  PyThreadState* state_;
};

// Turns a C++ exception escaping the binding's own code into a pending Python error: out of
// memory becomes MemoryError, a broken invariant or anything else a RuntimeError with its
// message. Never lets an exception reach the interpreter.
void set_error_from_current_exception();

// Runs `f` (which returns a new reference or null with an error pending) and converts any
// C++ exception into a Python error.
template <class F>
PyObject* guarded(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (...) {
    set_error_from_current_exception();
    return nullptr;
  }
}

// A C++ value living inside a Python object of a class created from a spec. The object
// owns the value; `dealloc_boxed` destroys it with the object.
template <class T>
struct Boxed {
  PyObject ob_base;
  T value;
};

template <class T>
T& unbox(PyObject* obj) {
  return reinterpret_cast<Boxed<T>*>(obj)->value;
}

// A new instance of `type` holding `value` (moved in), or null with MemoryError pending
// (the value is then dropped with the caller's copy).
template <class T>
PyObject* box_new(PyTypeObject* type, T&& value) {
  PyObject* obj = PyType_GenericAlloc(type, 0);
  if (obj == nullptr) return nullptr;
  try {
    new (&reinterpret_cast<Boxed<std::decay_t<T>>*>(obj)->value) std::decay_t<T>(std::forward<T>(value));
  } catch (...) {
    // The storage was never constructed: free it without running the destructor.
    PyTypeObject* tp = Py_TYPE(obj);
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free_fn(obj);
    Py_DECREF(tp);
    set_error_from_current_exception();
    return nullptr;
  }
  return obj;
}

template <class T>
void dealloc_boxed(PyObject* self) {
  PyTypeObject* tp = Py_TYPE(self);
  unbox<T>(self).~T();
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
  free_fn(self);
  Py_DECREF(tp);  // instances of heap classes hold a reference to their class
}

// The `tp_new` of every class of the module: Python code cannot create instances.
// Raises TypeError "cannot create '{module}.{qualname}' instances".
PyObject* refuse_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// The class object for `spec`, created on first use and then kept for the life of the
// process in `slot`. Returns a borrowed reference, or null with an error pending (a
// RuntimeError "failed to create type object for `{name}`" whose cause is the
// interpreter's refusal); a failed creation is tried again on the next use.
PyTypeObject* class_once(PyObject*& slot, PyType_Spec& spec, const char* name);

// Appends `text` in its debug-quoted form to a new `str`.
PyObject* debug_quoted_py(std::string_view text);

}  // namespace qov::py
