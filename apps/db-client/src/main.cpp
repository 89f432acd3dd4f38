// Until the window exists, the program builds the demonstration session and reports it.
#include <cstdio>

#include "session/demo_session.h"

int main() {
    dbc::Session session = dbc::build_demo_session();
    dbc::apply_demo_selection_env(session);
    dbc::apply_demo_error_env(session);
    std::puts(session.status_line_text().c_str());
    return 0;
}
