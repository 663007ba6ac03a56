"""Drive the kemu agent from Python.

    import kemu
    with kemu.Agent() as agent:
        print(agent.request("front"))
        agent.request("watch")
        print(agent.next_event(timeout=60))
"""

from kemu._agent import Agent, AgentExited, BinaryNotFound, Error, Timeout

__all__ = ["Agent", "AgentExited", "BinaryNotFound", "Error", "Timeout"]
