/* Lets the plug-in load on glibc 2.31 although it is linked against a newer one. Linking the
 * C++ runtime statically brings in references to symbols that glibc added or re-versioned
 * later: the threads entry points (2.34, when libpthread moved into libc), the
 * single-threaded flag (2.32) and the unwinder's object lookup (2.35). Each is defined here,
 * hidden, so the runtime's references bind to these definitions instead:
 *   - the threads entry points call the versions every glibc since the target's first has
 *     (GLIBC_2.2.5 on x86_64, 2.17 on aarch64, 2.4 on armhf); on glibc 2.31 libpthread.so.0
 *     provides them, so the library also names libpthread.so.0 as needed;
 *   - the single-threaded flag stays 0, which only means reference counts use atomics;
 *   - the object lookup walks the loaded objects with dl_iterate_phdr, as the unwinder did
 *     before it had the lookup. */
#define _GNU_SOURCE 1
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define VELDMOOR_HIDDEN __attribute__((visibility("hidden")))

#if defined(__x86_64__)
#define VELDMOOR_THREADS_VERSION "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define VELDMOOR_THREADS_VERSION "GLIBC_2.17"
#elif defined(__arm__)
#define VELDMOOR_THREADS_VERSION "GLIBC_2.4"
#else
#error "no glibc floor known for this machine"
#endif

/* The old versions under local names. The argument types are spelled as plain pointers (every
 * pthread handle type is a pointer or an unsigned long on these machines) so that this file
 * does not see the declarations of <pthread.h> it redefines. */
int veldmoor_old_pthread_create(void* thread, const void* attributes, void* (*start)(void*), void* argument);
int veldmoor_old_pthread_join(unsigned long thread, void** result);
int veldmoor_old_pthread_once(void* control, void (*routine)(void));
int veldmoor_old_pthread_key_create(void* key, void (*destructor)(void*));
__asm__(".symver veldmoor_old_pthread_create, pthread_create@" VELDMOOR_THREADS_VERSION);
__asm__(".symver veldmoor_old_pthread_join, pthread_join@" VELDMOOR_THREADS_VERSION);
__asm__(".symver veldmoor_old_pthread_once, pthread_once@" VELDMOOR_THREADS_VERSION);
__asm__(".symver veldmoor_old_pthread_key_create, __pthread_key_create@" VELDMOOR_THREADS_VERSION);

VELDMOOR_HIDDEN int pthread_create(void* thread, const void* attributes, void* (*start)(void*),
                                   void* argument) {
    return veldmoor_old_pthread_create(thread, attributes, start, argument);
}

VELDMOOR_HIDDEN int pthread_join(unsigned long thread, void** result) {
    return veldmoor_old_pthread_join(thread, result);
}

VELDMOOR_HIDDEN int pthread_once(void* control, void (*routine)(void)) {
    return veldmoor_old_pthread_once(control, routine);
}

VELDMOOR_HIDDEN int __pthread_key_create(void* key, void (*destructor)(void*)) {
    return veldmoor_old_pthread_key_create(key, destructor);
}

VELDMOOR_HIDDEN char __libc_single_threaded = 0;

#if defined(DLFO_STRUCT_HAS_EH_DBASE) && \
    !defined(__arm__) /* 32-bit ARM unwinds through its exception index */
struct veldmoor_object_search {
    uintptr_t address;
    struct dl_find_object* result;
    int found;
};

/* Fills the result when the object holds the address in one of its loaded segments. */
static int veldmoor_check_object(struct dl_phdr_info* info, size_t size, void* data) {
    struct veldmoor_object_search* search = data;
    (void)size;
    uintptr_t start = UINTPTR_MAX, end = 0;
    int holds = 0;
    void* eh_frame = NULL;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        const uintptr_t from = info->dlpi_addr + segment->p_vaddr;
        if (segment->p_type == PT_LOAD) {
            const uintptr_t to = from + segment->p_memsz;
            if (from < start) start = from;
            if (to > end) end = to;
            if (search->address >= from && search->address < to) holds = 1;
        } else if (segment->p_type == PT_GNU_EH_FRAME) {
            eh_frame = (void*)from;
        }
    }
    if (!holds) return 0;
    memset(search->result, 0, sizeof *search->result);
    search->result->dlfo_map_start = (void*)start;
    search->result->dlfo_map_end = (void*)end;
    search->result->dlfo_eh_frame = eh_frame;
    search->found = 1;
    return 1;
}

VELDMOOR_HIDDEN int _dl_find_object(void* address, struct dl_find_object* result) {
    struct veldmoor_object_search search = {(uintptr_t)address, result, 0};
    dl_iterate_phdr(veldmoor_check_object, &search);
    return search.found ? 0 : -1;
}
#endif
