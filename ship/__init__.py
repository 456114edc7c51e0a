"""elapsed's machinery after the build, one module a job, behind one command
line, scripts/ship:

    hardening   the exploit mitigations of a program, from its file and from
                the build that made it
    relro       RELRO in force, watched while a program runs
"""
