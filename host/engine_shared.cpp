// The engine as one shared library: the host that loads the integration library and
// the integration library itself use the same engine code, so engine objects that
// pass between them (the adopted session) never outlive the code that made them.
