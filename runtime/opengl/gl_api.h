// runtime/opengl: the one way the runtime reaches OpenGL, shared by the window's presenter and
// drawers and the GPU's GL back end. The 4.5 core entry points are linked through the system's GL
// dispatch library, so each call reaches whichever context (GLX or EGL) is current on the
// calling thread; nothing loads function pointers of its own.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
