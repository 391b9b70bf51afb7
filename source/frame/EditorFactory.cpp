/*
 * Holds one factory for the whole process, empty until set() replaces it as a whole.
 */
#include "frame/EditorFactory.h"

namespace
{
EditorFactory& registered()
{
    static EditorFactory factory;
    return factory;
}
} // namespace

void EditorFactory::set (EditorFactory factory)
{
    registered() = std::move (factory);
}

const EditorFactory& EditorFactory::get()
{
    return registered();
}
