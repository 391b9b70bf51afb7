#pragma once

// The number of X windows below the given one, at any depth, on the test's display (0 when
// there is no display). A plug-in's embedded view shows up here as windows of its own.
int countXDescendants (unsigned long window);
