/* The one source of a runtime layer's closure check (cmake/FlarewickTargets.cmake): the layer's
   own objects are linked in whole around it. */
int fwk_layer_closure_anchor(void) { return 0; }
