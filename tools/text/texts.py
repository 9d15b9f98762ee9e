"""Every text the player reads, by key, in English and Simplified Chinese.

Markup the text manager converts on loading: a backslash is a line break, "#" is a tab.
Each entry names the place where the text is shown; PLACES gives that place's room, measured in ems of the font
size used there, so generate.py can refuse a text that would not fit.
"""

# Wrapping is checked a little inside the room, since the font's pixel size is rounded.
WRAP_MARGIN = 0.97

# place: (wrap width in em or None for a single line, most lines allowed, widest single line in em)
PLACES = {
    # toasts: 46-point text that wraps at 0.6 of the 750-wide window
    "toast": (450 / 46, 2, None),
    # the tutorial's tip line: font 0.04 of the box width, wrapping at 0.8 of it
    "tip": (0.8 / 0.04, 3, None),
    # the question box: font 0.06 of its width, wrapping at 0.8 of it
    "message": (0.8 / 0.06, 3, None),
    # the finish-rule note of the settings: font 0.0375 of the box width, wrapping at 0.5 of it
    "note": (0.5 / 0.0375, 3, None),
    # panel titles: 0.09 or 0.1 of the box width across most of it
    "title": (None, 1, 8.5),
    # the settings' row headings
    "heading": (None, 1, 12.0),
    # captions of the wide buttons (0.4 of the button's height)
    "button": (None, 1, 5.5),
    # captions under the round menu buttons (0.25 of a button about as wide as high), neighbours close by
    "icon": (None, 1, 3.6),
    # the label on the dice (0.25 of its width)
    "dice": (None, 1, 3.2),
    # the caption on a friend seat's icon (0.24 of its width)
    "friend": (None, 1, 3.2),
    # the caption on a computer seat's icon (0.3 of its width)
    "ai": (None, 1, 2.6),
    # the turn label between the plane icon (0.14 W) and the dice's left edge (about 0.42 W), font 0.045 W
    "turn": (None, 1, 6.2),
    # the menu's friends button, beside the start button with no neighbour close by
    "icon_wide": (None, 1, 4.6),
    # captions of the friends panel's wide buttons (font 0.36 of the 260-wide purple button's height)
    "wide": (None, 1, 7.0),
    # the rooms' lines in a tall box: font 0.04 of the box width, wrapping at 0.8 of it
    "room_line": (0.8 / 0.04, 2, None),
    # the lobby's seat captions: font 0.035 of the box width, under cards 0.2 of it apart
    "seat": (None, 1, 5.2),
    # a friend's state or a stand-in beside the board's seat icon (font 0.025 W, about 0.22 W of room)
    "board_seat": (None, 1, 8.5),
    # the game-over box's dice-check line: font 0.045 of the prompt box's width, wrapping at 0.85 of it
    "check": (0.85 / 0.045, 2, None),
    # never drawn: handed to the platform's share sheet or clipboard
    "share": (None, 1, None),
    # pieces of the winner line; the whole line is checked in generate.py
    "winner": (None, 1, None),
}

# The winner line is one row: congratulation, seat name, the winner's plane picture, winning phrase, at 0.06 of
# a box about 600 wide; the picture takes about 1.5 em of it.
WINNER_LINE_EM = 13.0

# Keys the game forms at run time from a pattern, with the range of numbers it uses.
PATTERN_KEYS = {
    "help_tips_%d": range(6),
    "str_seat_%d": range(4),
    "turn_seat_%d": range(4),
}

# key, place, English, Chinese
TEXTS = [
    # the dice and the turn
    ("str_roll", "dice", "Roll", "掷骰子"),
    ("dice_once_more", "toast", "Six! Roll again.", "6点！再掷一次！"),
    ("cannot_fly", "toast", "No plane can take off on this roll.", "这个点数不能起飞"),
    ("turn_seat_0", "turn", "Green's turn", "轮到绿方"),
    ("turn_seat_1", "turn", "Red's turn", "轮到红方"),
    ("turn_seat_2", "turn", "Yellow's turn", "轮到黄方"),
    ("turn_seat_3", "turn", "Blue's turn", "轮到蓝方"),

    # the game-over box: "Hooray! Green <plane> wins!"
    ("str_game_over", "title", "Game Over", "游戏结束"),
    ("str_restart", "button", "Play Again", "再来一局"),
    ("str_backhome", "button", "Main Menu", "返回主页"),
    ("str_congratulate", "winner", "Hooray! ", "恭喜"),
    ("str_seat_0", "winner", "Green", "绿方"),
    ("str_seat_1", "winner", "Red", "红方"),
    ("str_seat_2", "winner", "Yellow", "黄方"),
    ("str_seat_3", "winner", "Blue", "蓝方"),
    ("result_win", "winner", " wins!", "获胜！"),

    # the question before resuming a stored game
    ("str_continue_game", "message", "Continue the\\unfinished game?",
     "上一局还没下完，\\要接着玩吗？"),
    ("str_continue", "button", "Continue", "继续"),
    ("str_renew", "button", "New Game", "重新开始"),

    # the settings
    ("setting_title", "title", "Settings", "游戏设置"),
    ("setting_role", "heading", "Players", "玩家"),
    ("setting_fly_num", "heading", "Take-off numbers", "起飞点数"),
    ("setting_plane", "heading", "Plane style", "飞机样式"),
    ("setting_move_end", "note", "Exact finish\\(steps past the centre are walked back)",
     "精确到达终点\\（多出的步数要退回）"),
    ("str_ok", "button", "Start", "开始游戏"),
    ("str_ai", "ai", "AI", "电脑"),
    ("least_two_player", "toast", "You need at least two players.", "至少需要两名玩家"),
    ("least_one_fly_num", "toast", "Pick at least one take-off number.", "至少选一个起飞点数"),

    # the store cannot be read or written (locked by another program, no permission, a full disk)
    ("cannot_save", "toast", "Games cannot be saved right now.", "暂时无法保存游戏"),
    # another window (a program on the same folder, a tab of the same page) saved since this one read the store
    ("game_elsewhere", "toast", "The game goes on in another window.", "游戏在另一个窗口中继续"),
    # the store held a record it could not read: kept under another name, or deleted where it could not be
    ("save_kept_aside", "toast", "An unreadable save was set aside.", "存档无法读取，已备份并重新开始"),
    ("save_dropped", "toast", "An unreadable save was deleted.", "存档无法读取，已删除并重新开始"),

    # the menu's round buttons
    ("str_rate", "icon", "Rate", "评分"),
    ("str_help", "icon", "Rules", "玩法"),
    ("str_about", "icon", "About", "关于"),
    ("str_more", "icon", "More", "更多"),
    ("str_sound_on", "icon", "Sound", "声音开"),
    ("str_sound_off", "icon", "Muted", "声音关"),

    # the tutorial, one tip per page: roll, own-colour jump, shortcut, knock-out, stack, the end
    ("help_title", "title", "How to Play", "游戏玩法"),
    ("help_tips_0", "tip",
     "Tap the dice to roll. Planes take off on 1, 3 or 5 (change them in Settings). A six earns another roll.",
     "点击骰子掷骰。掷出起飞点数（默认1、3、5，可在设置中更改）飞机才能起飞；掷出6点可以再掷一次。"),
    ("help_tips_1", "tip",
     "End a move on a square of your own colour and the plane jumps four squares ahead. One jump per move.",
     "停在与自己同色的格子上，飞机会向前跳4格。每次移动只跳一次。"),
    ("help_tips_2", "tip",
     "Stop where your colour's shortcut lane begins and the plane flies straight across the board.",
     "停在己方捷径的起点格，飞机会沿捷径直接飞到棋盘对面。"),
    ("help_tips_3", "tip",
     "Land on a square held by an opponent and every plane of theirs there is knocked back to its base.",
     "停在对手飞机所在的格子上，那里的对手飞机会全部被撞回机场。"),
    ("help_tips_4", "tip",
     "Your planes on one square form a stack. Others can't pass it and turn back, but landing on it knocks "
     "the whole stack out.",
     "己方飞机停在同一格会叠在一起，其他飞机无法越过，只能往回走；正好停在上面则把它们全部撞回机场。"),
    ("help_tips_5", "tip",
     "Bring all four planes home to win! With exact finish on, steps past the centre are walked back.",
     "四架飞机全部到达终点即获胜！开启精确到达后，多出的步数要退回。"),

    # playing with friends: the menu's entry and its panel
    ("str_friends", "icon_wide", "Friends", "好友对战"),
    ("friends_title", "title", "With Friends", "好友对战"),
    ("friends_create", "wide", "Create a room", "创建房间"),
    ("friends_join", "wide", "Join by code", "输入房间码"),
    ("friends_hint", "room_line", "One device creates a room; friends join with its code.",
     "一人创建房间，好友输入房间码加入。"),

    # the settings of a new room: the friend's seat card and the button that creates the room
    ("setting_room_title", "title", "New Room", "创建房间"),
    ("str_friend_seat", "friend", "Friend", "好友"),
    ("room_create", "button", "Create", "创建"),
    ("room_your_seat", "toast", "This seat is yours in the room.", "这是你在房间里的座位"),

    # the lobby
    ("room_title", "title", "Room", "房间"),
    ("room_code_label", "heading", "Room code", "房间码"),
    ("room_seat_you", "seat", "You", "你"),
    ("room_seat_waiting", "seat", "Waiting…", "等待加入…"),
    ("room_seat_friend", "seat", "Friend", "好友"),
    ("room_seat_offline", "seat", "Offline", "离线"),
    ("room_seat_computer", "seat", "Computer", "电脑"),
    ("room_seat_empty", "seat", "Empty", "空位"),
    ("room_share", "button", "Invite", "邀请好友"),
    ("room_start", "button", "Start", "开始游戏"),
    ("room_invite_text", "share", "Play aeroplane chess with me! Room code %s %s",
     "来和我下飞行棋吧！房间码 %s %s"),
    ("room_invite_done", "toast", "Invitation copied.", "邀请已复制"),
    ("room_invite_failed", "toast", "The invitation could not be shared.", "无法分享邀请"),
    ("room_wait_friends", "room_line", "Waiting for friends to join…", "等待好友加入…"),
    ("room_wait_creator", "room_line", "Waiting for the room's creator to start.", "等待房主开始游戏"),
    ("room_need_two", "toast", "A game needs at least two players.", "至少需要两名玩家"),
    ("room_seats_open", "toast", "A friend's seat is still free.", "还有好友座位没人加入"),
    ("room_connecting", "room_line", "Connecting…", "正在连接…"),
    ("room_retrying", "room_line", "Connection lost. Trying again in %d s.", "连接已断开，%d秒后重试"),
    ("room_waiting_server", "room_line", "Waiting for the server…", "等待服务器…"),

    # the start button of the menu while a room is kept
    ("room_back_question", "message", "You are in a room.\\Back to the room?", "你还在一个房间里，\\要回到房间吗？"),
    ("room_back", "button", "Back", "回到房间"),
    ("room_forget", "button", "Leave", "离开房间"),

    # joining with a code
    ("join_title", "title", "Join a Room", "加入房间"),
    ("join_hint", "room_line", "Type the room code (6 letters and digits).", "输入房间码（6位字母和数字）"),
    ("join_button", "button", "Join", "加入"),
    ("join_joining", "room_line", "Joining…", "正在加入…"),
    ("join_short", "toast", "A room code has 6 characters.", "房间码有6位"),

    # why a room could not be had (by LudoNet::Failure), and a lost connection
    ("failure_no_server", "room_line", "No server can be reached. Playing alone still works.",
     "连接不到服务器，单机游戏不受影响"),
    ("failure_no_room", "room_line", "No room has this code, or it has expired.", "没有这个房间码，或房间已过期"),
    ("failure_room_full", "room_line", "This room is full.", "房间已满"),
    ("failure_started", "room_line", "The game in this room has already begun.", "这个房间的游戏已经开始"),
    ("failure_version", "room_line", "The server runs another version of the game: update it.",
     "服务器的游戏版本不同，请更新游戏"),
    ("failure_gone", "room_line", "The room is gone.", "房间已不存在"),
    ("failure_internal", "room_line", "The server failed. Try again later.", "服务器出错，请稍后再试"),

    # the board in a room (for the game screen)
    ("room_your_turn", "turn", "Your turn", "轮到你了"),
    ("room_seconds_left", "board_seat", "%d s", "%d秒"),
    ("room_offline", "board_seat", "offline", "离线"),
    ("room_reconnecting", "board_seat", "reconnecting", "重连中"),
    ("room_stand_in", "board_seat", "Computer playing", "电脑代打"),
    ("room_you_left", "toast", "You left: the computer plays on.", "你已离开房间，电脑代你下棋"),
    ("room_friend_left", "toast", "%s left: the computer plays on.", "%s已离开，电脑代打"),

    # the dice check at the end of a game in a room
    ("dice_verified", "check", "Every roll was verified", "所有骰子均已验证"),
    ("dice_mismatch", "check", "A roll did not match the server's seed", "有骰子与服务器种子不符"),
    ("dice_incomplete", "check", "Some rolls could not be checked", "部分骰子无法验证"),
    ("dice_checking", "check", "Checking the dice…", "正在验证骰子…"),
    ("str_digest", "button", "Digest", "校验数据"),
    ("digest_copied", "toast", "The dice's digest was copied.", "校验数据已复制"),
]
