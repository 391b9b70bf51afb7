/* A module of its own for the crash-log tests, standing in for another plug-in or the host: its
   threads run none of the plug-in's code unless they are handed some. Its functions are exported,
   and its crash happens inside a C library call, so a backtrace of it has frames that resolve. */
#include <pthread.h>
#include <stddef.h>
#include <stdlib.h>

int plovix_foreign_compare_by_fault (const void* a, const void* b)
{
    volatile int* volatile nowhere = NULL;
    (void) a;
    (void) b;
    return *nowhere;
}

void* plovix_foreign_crashing_thread (void* unused)
{
    int values[] = { 3, 1, 2 };
    (void) unused;
    qsort (values, 3, sizeof (int), plovix_foreign_compare_by_fault);
    return NULL;
}

void* plovix_foreign_calling_thread (void* function)
{
    ((void (*) (void)) function)();
    return NULL;
}

/* Crashes on a thread of this module's own. */
void plovix_foreign_crash_on_own_thread (void)
{
    pthread_t thread;
    if (pthread_create (&thread, NULL, plovix_foreign_crashing_thread, NULL) == 0)
        pthread_join (thread, NULL);
}

/* Runs the function on a thread of this module's own. */
void plovix_foreign_call_on_own_thread (void (*function) (void))
{
    pthread_t thread;
    if (pthread_create (&thread, NULL, plovix_foreign_calling_thread, (void*) function) == 0)
        pthread_join (thread, NULL);
}
