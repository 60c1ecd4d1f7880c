// A Windows job holds every process started inside it whatever it does: there
// is nothing to leave.
void leave_session() {}
