/* The bundle's own translation unit: everything else comes from the plug-in's static libraries,
   linked whole so that the OpenFX entry points and the load-time objects are all present. */
