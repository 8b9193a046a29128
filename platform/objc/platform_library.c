/* The shared platform library is made of its components' archives; this
   file gives the target a source of its own. */
