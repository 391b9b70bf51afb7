#pragma once

namespace plovix
{
// Registers the editor factory and the look with the state layer (frame/EditorFactory.h). The
// plug-in entry calls it before it builds a processor; programs that open editors call it once.
void registerEditorFactory();
} // namespace plovix
