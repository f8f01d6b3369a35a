// talwern in a web page: the page's script loads this and the program runs.
#include "backends/web/web_host.hpp"

int main() { talwern::run_web_page(); }
