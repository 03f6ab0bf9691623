// Scratch objects kept per thread between calls (the parser's stacks, the writer's buffer) and
// freed when their thread ends.
//
// Not thread_local: MinGW-w64's emulated TLS frees a thread's storage before it runs the thread's
// thread_local destructors, which then free memory already freed (under Wine: heap corruption at
// the end of every thread that parsed JSON). A pthread key's destructor runs first, on every
// system this builds for.
#pragma once

#include <pthread.h>

namespace corvalink {

template <typename T>
T& thread_scratch() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, [](void* p) { delete static_cast<T*>(p); });
    return k;
  }();
  void* p = pthread_getspecific(key);
  if (!p) {
    p = new T();
    pthread_setspecific(key, p);
  }
  return *static_cast<T*>(p);
}

}  // namespace corvalink
