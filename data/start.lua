io.out("tarvo: the game is running\n")
