// A loadable library that is not the integration library: it exports none of its
// functions.
extern "C" int keran_host_test_other() {
    return 1;
}
