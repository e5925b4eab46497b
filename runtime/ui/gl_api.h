// runtime/ui: the OpenGL 4.5 core entry points, linked through the system's GL dispatch library
// so that they reach whichever context (GLX or EGL) is current on the calling thread.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
