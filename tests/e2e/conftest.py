"""A run whose every test was skipped (a machine without what they need) ends with exit
status 77, which ctest reports as skipped (SKIP_RETURN_CODE), not as passed."""

SKIPPED = 77


def pytest_sessionfinish(session, exitstatus):
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    stats = reporter.stats if reporter else {}
    if exitstatus == 0 and stats.get("skipped") and not any(stats.get(k) for k in ("passed", "failed", "error")):
        session.exitstatus = SKIPPED
