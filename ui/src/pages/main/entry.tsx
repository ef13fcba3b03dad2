import { mountPage } from "../mount";
import "./contentScreens";
import { MainPage } from "./MainPage";

mountPage(MainPage);
